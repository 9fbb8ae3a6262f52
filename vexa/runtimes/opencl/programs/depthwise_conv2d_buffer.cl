// out(y, x, c) = activate(bias(c) + the sum over ky and kx of filter(c, ky, kx) *
//     in(y * stride_h + ky * dilation_h, x * stride_w + kx * dilation_w, c)).
// A work item makes four channels of four columns.
kernel void depthwise_conv2d(BUFFER_KERNEL_2D, BUFFER_CONV_PARAMS, int filter_height,
                             int filter_width, int dilation_h, int dilation_w) {
  if (SURPLUS_2D) return;
  START_BUFFER_SUMS(sums, 4);
  const int first_tap = channel * filter_height * filter_width;
  for (int ky = 0; ky < filter_height; ++ky) {
    for (int kx = 0; kx < filter_width; ++kx) {
      const float4 weight = load4(filter, first_tap + 4 * (ky * filter_width + kx));
      const int pixel = corner + (ky * dilation_h * in_width + kx * dilation_w) * in_channels;
#pragma unroll
      for (int i = 0; i < 4; ++i) {
        sums[i] += weight * load4(input, pixel + i * stride_w * in_channels + channel);
      }
    }
  }
  STORE_SUMS(sums, 4);
}
