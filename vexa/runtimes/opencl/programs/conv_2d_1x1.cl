// out(y, x, o) = activate(bias(o) + the sum over i of filter(o, i) * in(y * stride_h,
// x * stride_w, i)). A work item makes four pixels: (channel block, x / 4, row).
kernel void conv_2d_1x1(IMAGE_KERNEL_3D, IMAGE_CONV_PARAMS, int stride_h, int stride_w) {
  if (SURPLUS_3D) return;
  const int block = get_global_id(0);
  const int x = 4 * get_global_id(1);
  const int row = get_global_id(2);
  const int in_row = row / out_height * in_height + row % out_height * stride_h;

  // What is read beyond the input's width only reaches sums that are not written.
  START_SUMS(sums, 4, block);
  for (int in_block = 0; in_block < round_up_div4(in_channels); ++in_block) {
    const FilterBlock weights = read_filter_block(filter, in_block, in_channels, block);
#pragma unroll
    for (int i = 0; i < 4; ++i) {
      const int in_x = in_block * in_width + (x + i) * stride_w;
      sums[i] += weigh(read_pixel(input, in_x, in_row), weights);
    }
  }
  WRITE_SUMS(sums, 4, block, x, 1, row);
}
