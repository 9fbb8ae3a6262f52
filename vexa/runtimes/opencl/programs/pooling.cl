// The maximum, or with POOL_AVG the mean, of the taps of each window that lie inside the input. A
// work item makes one pixel: (channel block, x, row).
kernel void pooling(IMAGE_KERNEL_3D, read_only image2d_t input, int in_height, int in_width,
                    int out_height, int pad_top, int pad_left, int stride_h, int stride_w,
                    int window_height, int window_width, write_only image2d_t output) {
  if (SURPLUS_3D) return;
  const int block = get_global_id(0);
  const int x = get_global_id(1);
  const int row = get_global_id(2);
  const int first_row = row / out_height * in_height;
  const Window window =
      window_inside((int2)(x * stride_w - pad_left, row % out_height * stride_h - pad_top),
                    (int2)(window_width, window_height), (int2)(in_width, in_height));

  float4 result = POOL_START;
  for (int in_y = window.begin.y; in_y < window.end.y; in_y += DILATION_H) {
    for (int in_x = window.begin.x; in_x < window.end.x; in_x += DILATION_W) {
      const real4 value = read_pixel(input, block * in_width + in_x, first_row + in_y);
      result = pool_take(result, convert_float4(value));
    }
  }
  WRITE_PIXEL(output, block * global_size1 + x, row, convert_real4(pool_finish(result, window)));
}
