// output = activation(scale * (input - mean) / sqrt(var + epsilon) + offset). The mean and the
// variance are (N, 1, 1, C); the scale and the offset exist only with IN_AFFINE. A work item makes
// one pixel: (channel block, x, row).
kernel void instance_norm(IMAGE_KERNEL_3D, read_only image2d_t input,
#ifdef IN_AFFINE
                          read_only image2d_t scale, read_only image2d_t offset,
#endif
                          read_only image2d_t mean, read_only image2d_t var, float epsilon,
                          write_only image2d_t output, float max_limit, float coefficient,
                          int height, int channels) {
  if (SURPLUS_3D) return;
  const int block = get_global_id(0);
  const int column = block * global_size1 + get_global_id(1);
  const int row = get_global_id(2);
  const int entry = row / height;

  const float4 deviation = read_pixel(input, column, row) - read_pixel(mean, block, entry);
  float4 value = first_lanes(deviation, channels - 4 * block, 0.f) *
                 rsqrt(fmax(read_pixel(var, block, entry) + epsilon, FLT_MIN));
#ifdef IN_AFFINE
  value = read_pixel(scale, block, 0) * value + read_pixel(offset, block, 0);
#endif
  WRITE_PIXEL(output, column, row, activate(value, max_limit, coefficient));
}
