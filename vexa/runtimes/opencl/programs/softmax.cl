// The softmax over the channels of an image, or with USE_LOG its logarithm. A work item makes one
// pixel: (channel block, x, row).
kernel void softmax(IMAGE_KERNEL_3D, read_only image2d_t input, int channels, int remain_channels,
                    write_only image2d_t output) {
  if (SURPLUS_3D) return;
  const int block = get_global_id(0);
  const int x = get_global_id(1);
  const int row = get_global_id(2);
  const int width = global_size1;
  const int last = global_size0 - 1;

  // The padding repeats a real channel, so that it changes no maximum.
  const float4 tail = read_pixel(input, last * width + x, row);
  float4 highest = first_lanes(tail, 4 - remain_channels, tail.x);
  for (int b = 0; b < last; ++b) highest = fmax(highest, read_pixel(input, b * width + x, row));
  const float peak = max_of_lanes(highest);

  float4 sums = first_lanes(exp(fmin(tail - peak, 0.f)), 4 - remain_channels, 0.f);
  for (int b = 0; b < last; ++b) sums += exp(read_pixel(input, b * width + x, row) - peak);

  const float4 scores =
      first_lanes(read_pixel(input, block * width + x, row) - peak, channels - 4 * block, 0.f);
#ifdef USE_LOG
  const float4 result = scores - log(sum_of_lanes(sums));
#else
  const float4 result = exp(scores) / sum_of_lanes(sums);
#endif
  WRITE_PIXEL(output, block * width + x, row, result);
}
