// output = input + bias. The bias has one row of pixels for every `bias_height` rows of the input,
// or one for all if that is 0. A work item makes one pixel: (channel block, x, row).
kernel void bias_add(IMAGE_KERNEL_3D, int bias_height, read_only image2d_t input,
                     read_only image2d_t bias, write_only image2d_t output) {
  if (SURPLUS_3D) return;
  const int block = get_global_id(0);
  const int column = block * global_size1 + get_global_id(1);
  const int row = get_global_id(2);
  const float4 addend = read_pixel(bias, block, bias_height > 0 ? row / bias_height : 0);
  WRITE_PIXEL(output, column, row, read_pixel(input, column, row) + addend);
}
