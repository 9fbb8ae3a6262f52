// What pooling.cl computes, for buffers. `in_channels` is a multiple of 4.
kernel void pooling(BUFFER_KERNEL_3D, global const IN_DATA_TYPE* input, int in_height, int in_width,
                    int in_channels, int out_height, int out_channels, int pad_top, int pad_left,
                    int stride_h, int stride_w, int window_height, int window_width,
                    global DATA_TYPE* output) {
  if (SURPLUS_3D) return;
  const int channel = 4 * get_global_id(0);
  const int x = get_global_id(1);
  const int row = get_global_id(2);
  const int first_row = row / out_height * in_height;
  const Window window =
      window_inside((int2)(x * stride_w - pad_left, row % out_height * stride_h - pad_top),
                    (int2)(window_width, window_height), (int2)(in_width, in_height));

  float4 result = POOL_START;
  for (int in_y = window.begin.y; in_y < window.end.y; in_y += DILATION_H) {
    for (int in_x = window.begin.x; in_x < window.end.x; in_x += DILATION_W) {
      const int pixel = (first_row + in_y) * in_width + in_x;
      result = pool_take(result, load4(input, pixel * in_channels + channel));
    }
  }
  STORE_LANES(output, (row * global_size1 + x) * out_channels + channel, 1, out_channels - channel,
              pool_finish(result, window));
}
