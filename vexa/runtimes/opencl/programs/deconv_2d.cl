// The transposed convolution: in(y, x, i) adds itself, times filter(o, i, ky, kx), to
// out(y * stride_h + ky - crop_top, x * stride_w + kx - crop_left, o). Bias and activation follow.
// A work item gathers one DeconvRun: (channel block, run, row).
kernel void deconv_2d(IMAGE_KERNEL_3D, IMAGE_CONV_PARAMS, int filter_height, int filter_width,
                      int stride_h, int stride_w, int crop_top, int crop_left) {
  if (SURPLUS_3D) return;
  const int block = get_global_id(0);
  const int row = get_global_id(2);
  const DeconvRun run = deconv_run(get_global_id(1), row % out_height, (int2)(stride_w, stride_h),
                                   (int2)(crop_left, crop_top));

  START_SUMS(sums, 5, block);
  for (int ky = run.tap.y, in_y = run.source.y; ky < filter_height; ky += stride_h, --in_y) {
    const int in_row = within(row / out_height * in_height, in_y, in_height);
    if (in_row == NOWHERE) continue;
    for (int kx = run.tap.x, left = run.source.x; kx < filter_width; kx += stride_w, --left) {
      const int tap = (block * filter_height + ky) * filter_width + kx;
      for (int in_block = 0; in_block < round_up_div4(in_channels); ++in_block) {
        const FilterBlock weights = read_filter_block(filter, in_block, in_channels, tap);
#pragma unroll
        for (int i = 0; i < 5; ++i) {
          const int in_x = within(in_block * in_width, left + i, in_width);
          sums[i] += weigh(read_pixel(input, in_x, in_row), weights);
        }
      }
    }
  }
  WRITE_SUMS(sums, 5, block, run.x, stride_w, row);
}
