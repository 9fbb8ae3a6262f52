// The passes of a mean and variance normalization. A statistic is an image (N, 1, 1, C) in which
// each channel holds the value of its group. A group is one channel of one batch entry; with
// GROUP_CHANNELS it is `group_blocks` channel blocks, and with ACROSS_CHANNELS the whole entry.

// The sum of each lane over a channel block of a batch entry. Rows are summed apart for precision.
INLINE float4 sum_of_plane(read_only image2d_t input, int block, int entry, int height, int width) {
  float4 sum = 0.f;
  for (int y = 0; y < height; ++y) {
    float4 row_sum = 0.f;
    for (int x = 0; x < width; ++x) {
      row_sum += read_pixel(input, block * width + x, entry * height + y);
    }
    sum += row_sum;
  }
  return sum;
}

// A work item makes one pixel of the mean: (channel block, batch entry).
kernel void mvnorm_compute_mean_value(IMAGE_KERNEL_2D, read_only image2d_t input, int height,
                                      int width, int channels, int group_blocks,
                                      write_only image2d_t mean) {
  if (SURPLUS_2D) return;
  const int block = get_global_id(0);
  const int entry = get_global_id(1);
#if defined(GROUP_CHANNELS) || defined(ACROSS_CHANNELS)
  const int first = block - block % group_blocks;
  float4 sums = 0.f;
  for (int b = first; b < first + group_blocks; ++b) {
    sums += first_lanes(sum_of_plane(input, b, entry, height, width), channels - 4 * b, 0.f);
  }
  const float4 sum = sum_of_lanes(sums) / min(4 * group_blocks, channels);
#else
  const float4 sum = sum_of_plane(input, block, entry, height, width);
#endif
  WRITE_PIXEL(mean, block, entry, first_lanes(sum / (height * width), channels - 4 * block, 0.f));
}

// In the other kernels a work item makes one pixel of the output: (channel block, x, row).

INLINE int2 own_pixel(int width) {
  return (int2)(get_global_id(0) * width + get_global_id(1), get_global_id(2));
}

INLINE float4 own_statistic(read_only image2d_t statistic, int height) {
  return read_pixel(statistic, get_global_id(0), get_global_id(2) / height);
}

// input - mean, and 0 in the padding.
INLINE float4 own_deviation(read_only image2d_t input, read_only image2d_t mean, int height,
                            int width, int channels) {
  const int2 at = own_pixel(width);
  const float4 deviation = read_pixel(input, at.x, at.y) - own_statistic(mean, height);
  return first_lanes(deviation, channels - 4 * (int)get_global_id(0), 0.f);
}

// output = input - mean.
kernel void mvnorm_mean(IMAGE_KERNEL_3D, read_only image2d_t input, read_only image2d_t mean,
                        int height, int channels, write_only image2d_t output) {
  if (SURPLUS_3D) return;
  const int2 at = own_pixel(global_size1);
  WRITE_PIXEL(output, at.x, at.y, own_deviation(input, mean, height, global_size1, channels));
}

// output = (input - mean)^2, whose mean is the variance.
kernel void mvnorm_vn_step1(IMAGE_KERNEL_3D, read_only image2d_t input, read_only image2d_t mean,
                            int height, int channels, write_only image2d_t output) {
  if (SURPLUS_3D) return;
  const int2 at = own_pixel(global_size1);
  const float4 deviation = own_deviation(input, mean, height, global_size1, channels);
  WRITE_PIXEL(output, at.x, at.y, deviation * deviation);
}

// output = (input - mean) / (sqrt(variance) + epsilon). With GROUP_CHANNELS the epsilon goes under
// the root.
kernel void mvnorm_vn_step2(IMAGE_KERNEL_3D, read_only image2d_t input, read_only image2d_t mean,
                            int height, int channels, read_only image2d_t variance, float epsilon,
                            write_only image2d_t output) {
  if (SURPLUS_3D) return;
  const int2 at = own_pixel(global_size1);
#ifdef GROUP_CHANNELS
  const float4 spread = sqrt(own_statistic(variance, height) + epsilon);
#else
  const float4 spread = sqrt(own_statistic(variance, height)) + epsilon;
#endif
  const float4 deviation = own_deviation(input, mean, height, global_size1, channels);
  WRITE_PIXEL(output, at.x, at.y, deviation / fmax(spread, FLT_MIN));
}
