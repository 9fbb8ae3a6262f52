// out(y, x, o) = activate(bias(o) + the sum over ky, kx and i of filter(o, i, ky, kx) *
//     in(y * stride_h - pad_top + ky * dilation_h, x * stride_w - pad_left + kx * dilation_w, i)),
// with zeros around the input. A work item makes four pixels: (channel block, x / 4, row).
kernel void conv_2d(IMAGE_KERNEL_3D, IMAGE_CONV_PARAMS, int filter_height, int filter_width,
                    int stride_h, int stride_w, int pad_top, int pad_left, int dilation_h,
                    int dilation_w) {
  if (SURPLUS_3D) return;
  const int block = get_global_id(0);
  const int x = 4 * get_global_id(1);
  const int row = get_global_id(2);
  const int top = row % out_height * stride_h - pad_top;

  START_SUMS(sums, 4, block);
  for (int ky = 0; ky < filter_height; ++ky) {
    const int in_row = within(row / out_height * in_height, top + ky * dilation_h, in_height);
    if (in_row == NOWHERE) continue;
    for (int kx = 0; kx < filter_width; ++kx) {
      const int tap = (block * filter_height + ky) * filter_width + kx;
      const int left = x * stride_w - pad_left + kx * dilation_w;
      for (int in_block = 0; in_block < round_up_div4(in_channels); ++in_block) {
        const FilterBlock weights = read_filter_block(filter, in_block, in_channels, tap);
#pragma unroll
        for (int i = 0; i < 4; ++i) {
          const int in_x = within(in_block * in_width, left + i * stride_w, in_width);
          sums[i] += weigh(read_pixel(input, in_x, in_row), weights);
        }
      }
    }
  }
  WRITE_SUMS(sums, 4, block, x, 1, row);
}
