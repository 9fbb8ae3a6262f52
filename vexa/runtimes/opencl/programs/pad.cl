// Pads height and width. PAD_TYPE 0 fills with a constant; 1 mirrors about the edge pixel, and 2
// about the edge, so that this pixel repeats. A work item makes one pixel: (channel block, x, row).

INLINE int mirrored(int at, int size) {
  const int repeats_edge = PAD_TYPE == 2;
  if (at < 0) return -at - repeats_edge;
  return at < size ? at : 2 * (size - 1) - at + repeats_edge;
}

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
