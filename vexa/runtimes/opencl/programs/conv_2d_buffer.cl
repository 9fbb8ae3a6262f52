// out(y, x, o) = activate(bias(o) + the sum over ky, kx and i of filter(o, i, ky, kx) *
//     in(y * stride_h + ky * dilation_h, x * stride_w + kx * dilation_w, i)).
// A work item makes four channels of four columns.
kernel void conv2d(BUFFER_KERNEL_2D, BUFFER_CONV_PARAMS, int filter_height, int filter_width,
                   int dilation_h, int dilation_w) {
  if (SURPLUS_2D) return;
  START_BUFFER_SUMS(sums, 4);
  const int tap_size = 4 * round_up_div4(out_channels) * in_channels;
  for (int ky = 0; ky < filter_height; ++ky) {
    for (int kx = 0; kx < filter_width; ++kx) {
      const int tap = (ky * filter_width + kx) * tap_size + channel * in_channels;
      const int pixel = corner + (ky * dilation_h * in_width + kx * dilation_w) * in_channels;
      for (int c = 0; c < in_channels; c += 4) {
        const FilterBlock weights = LOAD_FILTER_BLOCK(filter, tap + 4 * c);
#pragma unroll
        for (int i = 0; i < 4; ++i) {
          sums[i] += weigh(load4(input, pixel + i * stride_w * in_channels + c), weights);
        }
      }
    }
  }
  STORE_SUMS(sums, 4);
}
