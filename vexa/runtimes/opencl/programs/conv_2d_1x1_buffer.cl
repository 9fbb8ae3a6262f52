// out(y, x, o) = activate(bias(o) + the sum over i of filter(o, i) * in(y * stride_h,
// x * stride_w, i)). A work item makes four channels of two columns.
kernel void conv2d(BUFFER_KERNEL_2D, BUFFER_CONV_PARAMS) {
  if (SURPLUS_2D) return;
  START_BUFFER_SUMS(sums, 2);
  for (int c = 0; c < in_channels; c += 4) {
    const FilterBlock weights = LOAD_FILTER_BLOCK(filter, channel * in_channels + 4 * c);
    sums[0] += weigh(load4(input, corner + c), weights);
    sums[1] += weigh(load4(input, corner + stride_w * in_channels + c), weights);
  }
  STORE_SUMS(sums, 2);
}
