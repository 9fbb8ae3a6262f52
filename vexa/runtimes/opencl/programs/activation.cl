// The activation that a USE_ macro names. A work item makes one pixel: (channel block, x, row).
kernel void activation(IMAGE_KERNEL_3D, read_only image2d_t input,
#ifdef USE_PRELU
                       read_only image2d_t alpha,
#endif
                       float max_limit, float coefficient, write_only image2d_t output) {
  if (SURPLUS_3D) return;
  const int block = get_global_id(0);
  const int column = block * global_size1 + get_global_id(1);
  const int row = get_global_id(2);
#ifdef USE_PRELU
  const float4 slope = read_pixel(alpha, block, 0);
#else
  const float4 slope = coefficient;
#endif
  WRITE_PIXEL(output, column, row, activate(read_pixel(input, column, row), max_limit, slope));
}
