// Lays each window out along the channels: by row, by column and then by input channel, with zeros
// around the input. A work item makes one pixel: (channel block, x, row).

// The window of output pixel (x, row): where its first tap lies, in which image, and its size.
typedef struct {
  int2 corner;
  int n;
  int2 size;
} Patch;

// Where tap `tap` of the patch lies in channel block `block` of the input image, with NOWHERE for
// a coordinate in the padding.
INLINE int2 tap_pixel(Patch patch, int tap, int block, int in_height, int in_width) {
  const int2 at = patch.corner + (int2)(tap % patch.size.x, tap / patch.size.x) * DILATIONS;
  return (int2)(within(block * in_width, at.x, in_width),
                within(patch.n * in_height, at.y, in_height));
}

#ifdef IN_CHANNELS
// The input's channels do not fill its last pixel, so a block of the output takes its lanes from
// different pixels. Output channel c is input channel c % IN_CHANNELS of tap c / IN_CHANNELS. A
// channel past the last tap is 0, which keeps the padding lanes finite.
INLINE float patch_lane(read_only image2d_t input, Patch patch, int channel, int in_height,
                        int in_width) {
  const int tap = channel / IN_CHANNELS;
  if (tap >= patch.size.x * patch.size.y) return 0.f;
  const int in_channel = channel % IN_CHANNELS;
  const int2 at = tap_pixel(patch, tap, in_channel / 4, in_height, in_width);
  return read_lane(input, at.x, at.y, in_channel % 4);
}

INLINE real4 patch_block(read_only image2d_t input, Patch patch, int block, int out_blocks,
                         int in_height, int in_width) {
  float lanes[4];
  for (int i = 0; i < 4; ++i) {
    lanes[i] = patch_lane(input, patch, 4 * block + i, in_height, in_width);
  }
  return convert_real4((float4)(lanes[0], lanes[1], lanes[2], lanes[3]));
}
#else
// Each block of the output is a whole pixel of the input.
INLINE real4 patch_block(read_only image2d_t input, Patch patch, int block, int out_blocks,
                         int in_height, int in_width) {
  const int in_blocks = out_blocks / (patch.size.x * patch.size.y);
  const int2 at = tap_pixel(patch, block / in_blocks, block % in_blocks, in_height, in_width);
  return read_pixel(input, at.x, at.y);
}
#endif

kernel void extract_image_patches(IMAGE_KERNEL_3D, read_only image2d_t input, int in_height,
                                  int in_width, int out_height, int pad_top, int pad_left,
                                  int stride_h, int stride_w, int window_height, int window_width,
                                  write_only image2d_t output) {
  if (SURPLUS_3D) return;
  const int block = get_global_id(0);
  const int x = get_global_id(1);
  const int row = get_global_id(2);
  const Patch patch = {(int2)(x * stride_w - pad_left, row % out_height * stride_h - pad_top),
                       row / out_height, (int2)(window_width, window_height)};
  WRITE_PIXEL(output, block * global_size1 + x, row,
              patch_block(input, patch, block, global_size0, in_height, in_width));
}
