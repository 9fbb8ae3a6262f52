// Copies the input's channel blocks from `first_block` on. A work item makes one pixel:
// (channel block, x, row).
kernel void split(IMAGE_KERNEL_3D, read_only image2d_t input, int first_block,
                  write_only image2d_t output) {
  if (SURPLUS_3D) return;
  const int width = global_size1;
  const int column = get_global_id(0) * width + get_global_id(1);
  const int row = get_global_id(2);
  WRITE_PIXEL(output, column, row, read_pixel(input, first_block * width + column, row));
}

// Copies the input's channels from `first_channel` on, where that does not start a block, one lane
// at a time. Lanes past the output's `channels` are 0. A work item makes one pixel:
// (channel block, x, row).
kernel void split_lanes(IMAGE_KERNEL_3D, read_only image2d_t input, int first_channel, int channels,
                        write_only image2d_t output) {
  if (SURPLUS_3D) return;
  const int block = get_global_id(0);
  const int width = global_size1;
  const int x = get_global_id(1);
  const int row = get_global_id(2);
  real lanes[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4 && 4 * block + i < channels; ++i) {
    lanes[i] = read_channel(input, first_channel + 4 * block + i, width, x, row);
  }
  WRITE_PIXEL(output, block * width + x, row, (real4)(lanes[0], lanes[1], lanes[2], lanes[3]));
}
