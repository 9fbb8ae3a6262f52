// output(n, y, x, channel block) = the input at that index plus the offsets. A work item makes one
// pixel: (channel block, x, row).
kernel void crop(IMAGE_KERNEL_3D, read_only image2d_t input, int entry_offset, int y_offset,
                 int x_offset, int block_offset, int in_height, int in_width, int out_height,
                 write_only image2d_t output) {
  if (SURPLUS_3D) return;
  const int block = get_global_id(0);
  const int x = get_global_id(1);
  const int row = get_global_id(2);
  const int in_column = (block + block_offset) * in_width + x + x_offset;
  const int in_row = (row / out_height + entry_offset) * in_height + row % out_height + y_offset;
  WRITE_PIXEL(output, block * global_size1 + x, row, read_pixel(input, in_column, in_row));
}

// The same where the channel offset `first_channel` does not start a block, one lane at a time.
// Lanes past the output's `channels` are 0.
kernel void crop_lanes(IMAGE_KERNEL_3D, read_only image2d_t input, int entry_offset, int y_offset,
                       int x_offset, int first_channel, int channels, int in_height, int in_width,
                       int out_height, write_only image2d_t output) {
  if (SURPLUS_3D) return;
  const int block = get_global_id(0);
  const int x = get_global_id(1);
  const int row = get_global_id(2);
  const int in_row = (row / out_height + entry_offset) * in_height + row % out_height + y_offset;
  real lanes[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4 && 4 * block + i < channels; ++i) {
    lanes[i] = read_channel(input, first_channel + 4 * block + i, in_width, x + x_offset, in_row);
  }
  WRITE_PIXEL(output, block * global_size1 + x, row,
              (real4)(lanes[0], lanes[1], lanes[2], lanes[3]));
}
