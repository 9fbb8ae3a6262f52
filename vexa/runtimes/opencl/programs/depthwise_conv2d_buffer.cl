// out(y, x, c) = activate(bias(c) + the sum over ky and kx of filter(c, ky, kx) *
//     in(y * stride_h + ky * dilation_h, x * stride_w + kx * dilation_w, c)).
// A work item makes four channels of four columns.
//
// With MULTIPLIER each input channel c gives that many output channels: output channel
// c * MULTIPLIER + m takes filter (m, c, ky, kx) over input channel c.

#ifdef MULTIPLIER
// The lanes of the output channels from `channel` on have sources of their own, which these gather
// one by one. Lanes past the output's channels read nothing.
INLINE float4 tap_weights(global const IN_DATA_TYPE* filter, int channel, int tap, int taps,
                          int out_channels) {
  const int blocks = round_up_div4(out_channels / MULTIPLIER);
  float weights[4];
#pragma unroll
  for (int i = 0; i < 4; ++i) {
    const int out_channel = channel + i, source = out_channel / MULTIPLIER;
    const int block = out_channel % MULTIPLIER * blocks + source / 4;
    weights[i] =
        out_channel < out_channels ? load(filter, (block * taps + tap) * 4 + source % 4) : 0.f;
  }
  return vload4(0, weights);
}

INLINE float4 source_values(global const IN_DATA_TYPE* input, int pixel, int channel,
                            int out_channels) {
  float values[4];
#pragma unroll
  for (int i = 0; i < 4; ++i) {
    const int out_channel = channel + i;
    values[i] = out_channel < out_channels ? load(input, pixel + out_channel / MULTIPLIER) : 0.f;
  }
  return vload4(0, values);
}
#else
INLINE float4 tap_weights(global const IN_DATA_TYPE* filter, int channel, int tap, int taps,
                          int out_channels) {
  return load4(filter, channel * taps + 4 * tap);
}

INLINE float4 source_values(global const IN_DATA_TYPE* input, int pixel, int channel,
                            int out_channels) {
  return load4(input, pixel + channel);
}
#endif

kernel void depthwise_conv2d(BUFFER_KERNEL_2D, BUFFER_CONV_PARAMS, int filter_height,
                             int filter_width, int dilation_h, int dilation_w) {
  if (SURPLUS_2D) return;
  START_BUFFER_SUMS(sums, 4);
  const int taps = filter_height * filter_width;
  for (int ky = 0; ky < filter_height; ++ky) {
    for (int kx = 0; kx < filter_width; ++kx) {
      const float4 weight =
          tap_weights(filter, channel, ky * filter_width + kx, taps, out_channels);
      const int pixel = corner + (ky * dilation_h * in_width + kx * dilation_w) * in_channels;
#pragma unroll
      for (int i = 0; i < 4; ++i) {
        sums[i] += weight *
                   source_values(input, pixel + i * stride_w * in_channels, channel, out_channels);
      }
    }
  }
  STORE_SUMS(sums, 4);
}
