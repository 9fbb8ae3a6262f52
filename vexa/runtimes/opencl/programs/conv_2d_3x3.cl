// What conv_2d.cl computes, for a 3 x 3 filter. A work item makes five pixels: (channel block,
// x / 5, row).
kernel void conv_2d_3x3(IMAGE_KERNEL_3D, IMAGE_CONV_PARAMS, int stride_h, int stride_w, int pad_top,
                        int pad_left, int dilation_h, int dilation_w) {
  if (SURPLUS_3D) return;
  const int block = get_global_id(0);
  const int x = 5 * get_global_id(1);
  const int row = get_global_id(2);
  const int top = row % out_height * stride_h - pad_top;
  // Then a column's next tap is its neighbour's last, and a filter row takes 7 reads for 15.
  const bool taps_overlap = stride_w == dilation_w;

  START_SUMS(sums, 5, block);
  for (int ky = 0; ky < 3; ++ky) {
    const int in_row = within(row / out_height * in_height, top + ky * dilation_h, in_height);
    if (in_row == NOWHERE) continue;
    for (int in_block = 0; in_block < round_up_div4(in_channels); ++in_block) {
      float4 in[5];
#pragma unroll
      for (int kx = 0; kx < 3; ++kx) {
        const int tap = (block * 3 + ky) * 3 + kx;
        const int left = x * stride_w - pad_left + kx * dilation_w;
        const FilterBlock weights = read_filter_block(filter, in_block, in_channels, tap);
#pragma unroll
        for (int i = 0; i < 5; ++i) {
          const int in_x = within(in_block * in_width, left + i * stride_w, in_width);
          in[i] = kx > 0 && i < 4 && taps_overlap ? in[i + 1] : read_pixel(input, in_x, in_row);
          sums[i] += weigh(in[i], weights);
        }
      }
    }
  }
  WRITE_SUMS(sums, 5, block, x, 1, row);
}
