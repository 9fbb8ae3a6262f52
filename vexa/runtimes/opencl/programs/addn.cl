// The sum of INPUT_NUM images, from 1 to 4. A work item makes one pixel: (column, row).
kernel void addn(IMAGE_KERNEL_2D, read_only image2d_t input0,
#if INPUT_NUM > 1
                 read_only image2d_t input1,
#endif
#if INPUT_NUM > 2
                 read_only image2d_t input2,
#endif
#if INPUT_NUM > 3
                 read_only image2d_t input3,
#endif
                 write_only image2d_t output) {
  if (SURPLUS_2D) return;
  const int column = get_global_id(0);
  const int row = get_global_id(1);
  float4 sum = read_pixel(input0, column, row);
#if INPUT_NUM > 1
  sum += read_pixel(input1, column, row);
#endif
#if INPUT_NUM > 2
  sum += read_pixel(input2, column, row);
#endif
#if INPUT_NUM > 3
  sum += read_pixel(input3, column, row);
#endif
  WRITE_PIXEL(output, column, row, sum);
}
