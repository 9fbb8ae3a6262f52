// out(y, x, c) = activate(bias(c) + the sum over ky and kx of filter(c, ky, kx) *
//     in(y * STRIDE - pad_top + ky * dilation_h, x * STRIDE_W - pad_left + kx * dilation_w, c)),
// with zeros around the input. A work item makes four pixels: (channel block, x / 4, row).
//
// With MULTIPLIER each input channel c gives that many output channels: output channel
// c * MULTIPLIER + m takes filter (m, c, ky, kx) over input channel c.

#ifdef depthwise_conv2d
// The columns step as the rows do unless told otherwise.
#ifndef STRIDE_W
#define STRIDE_W STRIDE
#endif

#ifdef MULTIPLIER
// The lanes of an output block have sources of their own, which this gathers one by one. Lanes
// past the output's channels read nothing, so that they stay finite.
INLINE float4 tap_weights(read_only image2d_t filter, int tap, int taps, int block,
                          int in_channels) {
  float weights[4];
#pragma unroll
  for (int i = 0; i < 4; ++i) {
    const int out_channel = 4 * block + i, source = out_channel / MULTIPLIER;
    weights[i] = source < in_channels ? read_lane(filter, out_channel % MULTIPLIER * taps + tap,
                                                  source / 4, source % 4)
                                      : 0.f;
  }
  return vload4(0, weights);
}

INLINE float4 source_pixel(read_only image2d_t input, int block, int x, int in_width, int row,
                           int in_channels) {
  float values[4];
#pragma unroll
  for (int i = 0; i < 4; ++i) {
    const int source = (4 * block + i) / MULTIPLIER;
    const int at = within(source / 4 * in_width, x, in_width);
    values[i] = source < in_channels ? read_lane(input, at, row, source % 4) : 0.f;
  }
  return vload4(0, values);
}
#else
INLINE float4 tap_weights(read_only image2d_t filter, int tap, int taps, int block,
                          int in_channels) {
  return read_pixel(filter, tap, block);
}

INLINE float4 source_pixel(read_only image2d_t input, int block, int x, int in_width, int row,
                           int in_channels) {
  return read_pixel(input, within(block * in_width, x, in_width), row);
}
#endif

kernel void depthwise_conv2d(IMAGE_KERNEL_3D, IMAGE_CONV_PARAMS, int filter_height,
                             int filter_width, int pad_top, int pad_left, int dilation_h,
                             int dilation_w) {
  if (SURPLUS_3D) return;
  const int block = get_global_id(0);
  const int x = 4 * get_global_id(1);
  const int row = get_global_id(2);
  const int top = row % out_height * STRIDE - pad_top;

  START_SUMS(sums, 4, block);
  for (int ky = 0; ky < filter_height; ++ky) {
    const int in_row = within(row / out_height * in_height, top + ky * dilation_h, in_height);
    if (in_row == NOWHERE) continue;
    for (int kx = 0; kx < filter_width; ++kx) {
      const float4 weight = tap_weights(filter, ky * filter_width + kx,
                                        filter_height * filter_width, block, in_channels);
#pragma unroll
      for (int i = 0; i < 4; ++i) {
        const int in_x = (x + i) * STRIDE_W - pad_left + kx * dilation_w;
        sums[i] += weight * source_pixel(input, block, in_x, in_width, in_row, in_channels);
      }
    }
  }
  WRITE_SUMS(sums, 4, block, x, 1, row);
}
#endif

// Without stride and dilation the four columns slide over the row, which takes one read per tap.
#ifdef depthwise_conv2d_s1
kernel void depthwise_conv2d_s1(IMAGE_KERNEL_3D, IMAGE_CONV_PARAMS, int filter_height,
                                int filter_width, int pad_top, int pad_left) {
  if (SURPLUS_3D) return;
  const int block = get_global_id(0);
  const int x = 4 * get_global_id(1);
  const int row = get_global_id(2);
  const int top = row % out_height - pad_top;
  const int left = x - pad_left;

  START_SUMS(sums, 4, block);
  for (int ky = 0; ky < filter_height; ++ky) {
    const int in_row = within(row / out_height * in_height, top + ky, in_height);
    if (in_row == NOWHERE) continue;
    float4 in[4];
#pragma unroll
    for (int i = 0; i < 3; ++i) {
      in[i] = read_pixel(input, within(block * in_width, left + i, in_width), in_row);
    }
    for (int kx = 0; kx < filter_width; ++kx) {
      const float4 weight = read_pixel(filter, ky * filter_width + kx, block);
      in[3] = read_pixel(input, within(block * in_width, left + kx + 3, in_width), in_row);
#pragma unroll
      for (int i = 0; i < 4; ++i) sums[i] += weight * in[i];
#pragma unroll
      for (int i = 0; i < 3; ++i) in[i] = in[i + 1];
    }
  }
  WRITE_SUMS(sums, 4, block, x, 1, row);
}
#endif
