// out(y, x, c) = activate(bias(c) + the sum over ky and kx of filter(c, ky, kx) *
//     in(y * STRIDE - pad_top + ky * dilation_h, x * STRIDE_W - pad_left + kx * dilation_w, c)),
// with zeros around the input. A work item makes four pixels: (channel block, x / 4, row).

#ifdef depthwise_conv2d
// The columns step as the rows do unless told otherwise.
#ifndef STRIDE_W
#define STRIDE_W STRIDE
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
      const float4 weight = read_pixel(filter, ky * filter_width + kx, block);
#pragma unroll
      for (int i = 0; i < 4; ++i) {
        const int in_x = (x + i) * STRIDE_W - pad_left + kx * dilation_w;
        sums[i] += weight * read_pixel(input, within(block * in_width, in_x, in_width), in_row);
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
