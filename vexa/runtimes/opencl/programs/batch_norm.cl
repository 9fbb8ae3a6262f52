// output = activation(scale * (input - mean) / sqrt(var + epsilon) + offset), each per channel.
// With FOLDED_CONSTANT it is activation(scale * input + offset). A work item makes one pixel:
// (channel block, x, row).
kernel void batch_norm(IMAGE_KERNEL_3D, read_only image2d_t input, read_only image2d_t scale,
                       read_only image2d_t offset,
#ifndef FOLDED_CONSTANT
                       read_only image2d_t mean, read_only image2d_t var, float epsilon,
#endif
                       write_only image2d_t output, float max_limit, float coefficient) {
  if (SURPLUS_3D) return;
  const int block = get_global_id(0);
  const int column = block * global_size1 + get_global_id(1);
  const int row = get_global_id(2);

  float4 value = read_pixel(input, column, row);
  float4 factor = read_pixel(scale, block, 0);
#ifndef FOLDED_CONSTANT
  value -= read_pixel(mean, block, 0);
  // The padding lanes have no variance, and the epsilon may be 0.
  factor *= rsqrt(fmax(read_pixel(var, block, 0) + epsilon, FLT_MIN));
#endif
  value = factor * value + read_pixel(offset, block, 0);
  WRITE_PIXEL(output, column, row, activate(value, max_limit, coefficient));
}
