// What deconv_2d.cl computes, with the same work items, for a filter that keeps channels apart.
kernel void depthwise_deconv2d(IMAGE_KERNEL_3D, IMAGE_CONV_PARAMS, int filter_height,
                               int filter_width, int stride_h, int stride_w, int crop_top,
                               int crop_left) {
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
      const float4 weight = read_pixel(filter, ky * filter_width + kx, block);
#pragma unroll
      for (int i = 0; i < 5; ++i) {
        sums[i] += weight * read_pixel(input, within(block * in_width, left + i, in_width), in_row);
      }
    }
  }
  WRITE_SUMS(sums, 5, block, run.x, stride_w, row);
}
