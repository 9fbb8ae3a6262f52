// Lays each window out along the channels: by row, by column and then by input channel, with zeros
// around the input. A work item makes one pixel: (channel block, x, row).
kernel void extract_image_patches(IMAGE_KERNEL_3D, read_only image2d_t input, int in_height,
                                  int in_width, int out_height, int pad_top, int pad_left,
                                  int stride_h, int stride_w, int window_height, int window_width,
                                  write_only image2d_t output) {
  if (SURPLUS_3D) return;
  const int block = get_global_id(0);
  const int x = get_global_id(1);
  const int row = get_global_id(2);
  const int in_blocks = global_size0 / (window_height * window_width);
  const int tap = block / in_blocks;

  const int in_x = x * stride_w - pad_left + tap % window_width;
  const int in_y = row % out_height * stride_h - pad_top + tap / window_width;
  WRITE_PIXEL(output, block * global_size1 + x, row,
              read_pixel(input, within(block % in_blocks * in_width, in_x, in_width),
                         within(row / out_height * in_height, in_y, in_height)));
}
