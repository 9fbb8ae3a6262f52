// Pads an activation. PAD_TYPE 0 fills with a constant; 1 mirrors about the edge pixel, and 2 about
// the edge, so that this pixel repeats. A work item makes one pixel: (channel block, x, row).

INLINE int mirrored(int at, int size) {
  const int repeats_edge = PAD_TYPE == 2;
  if (at < 0) return -at - repeats_edge;
  return at < size ? at : 2 * (size - 1) - at + repeats_edge;
}

// Pads height and width, a whole pixel at a time.
kernel void pad(IMAGE_KERNEL_3D, read_only image2d_t input, write_only image2d_t output,
#if PAD_TYPE == 0
                float constant_value,
#endif
                int in_height, int in_width, int out_height, int pad_top, int pad_left) {
  if (SURPLUS_3D) return;
  const int block = get_global_id(0);
  const int x = get_global_id(1);
  const int row = get_global_id(2);
  const int first_row = row / out_height * in_height;
  const int in_y = row % out_height - pad_top;

#if PAD_TYPE == 0
  const int in_x = within(block * in_width, x - pad_left, in_width);
  const int in_row = within(first_row, in_y, in_height);
  const real4 value = in_x == NOWHERE || in_row == NOWHERE ? (real4)(real)constant_value
                                                           : read_pixel(input, in_x, in_row);
#else
  const real4 value = read_pixel(input, block * in_width + mirrored(x - pad_left, in_width),
                                 first_row + mirrored(in_y, in_height));
#endif
  WRITE_PIXEL(output, block * global_size1 + x, row, value);
}

// Pads all four axes, for pads of the batch or the channels. A padded channel moves its lanes into
// other blocks, so each lane is fetched on its own; lanes past the output's `out_channels` are 0.
// The positions `in_*` are those of the output's pixel in the input, and may lie outside it.
kernel void pad_lanes(IMAGE_KERNEL_3D, read_only image2d_t input, write_only image2d_t output,
#if PAD_TYPE == 0
                      float constant_value,
#endif
                      int in_batch, int in_height, int in_width, int in_channels, int out_height,
                      int out_channels, int pad_front, int pad_top, int pad_left,
                      int pad_channels) {
  if (SURPLUS_3D) return;
  const int block = get_global_id(0);
  const int x = get_global_id(1);
  const int row = get_global_id(2);
  const int in_n = row / out_height - pad_front;
  const int in_y = row % out_height - pad_top;
  const int in_x = x - pad_left;
  const int first_in_c = 4 * block - pad_channels;

  real lanes[4] = {0, 0, 0, 0};
#if PAD_TYPE == 0
  const bool in_image = inside(in_n, in_batch) && inside(in_y, in_height) && inside(in_x, in_width);
  for (int i = 0; i < 4 && 4 * block + i < out_channels; ++i) {
    const int in_c = first_in_c + i;
    lanes[i] = in_image && inside(in_c, in_channels)
                   ? read_channel(input, in_c, in_width, in_x, in_n * in_height + in_y)
                   : (real)constant_value;
  }
#else
  const int source_x = mirrored(in_x, in_width);
  const int source_row = mirrored(in_n, in_batch) * in_height + mirrored(in_y, in_height);
  for (int i = 0; i < 4 && 4 * block + i < out_channels; ++i) {
    lanes[i] =
        read_channel(input, mirrored(first_in_c + i, in_channels), in_width, source_x, source_row);
  }
#endif
  WRITE_PIXEL(output, block * global_size1 + x, row,
              (real4)(lanes[0], lanes[1], lanes[2], lanes[3]));
}
