// Moves a tensor from a dense buffer of IN_DATA_TYPE into a buffer of DATA_TYPE, four elements a
// work item. core/opencl_util.h has the layouts. Padding becomes 0.

#define BUFFERS global const IN_DATA_TYPE *input, int offset, global DATA_TYPE *output

#ifdef transform_conv_filter
// A work item: (input channel, block of output channels, tap).
kernel void transform_conv_filter(BUFFER_KERNEL_3D, BUFFERS, int out_channels, int in_channels,
                                  int height, int width, int filter_size) {
  if (SURPLUS_3D) return;
  const int i = get_global_id(0);
  const int block = get_global_id(1);
  const int tap = get_global_id(2);
  const int o = block * 4;
  const float4 weights = load_lanes(input, offset + o * filter_size + i * height * width + tap,
                                    filter_size, i < in_channels ? out_channels - o : 0);
  STORE4(output, ((tap * global_size1 + block) * global_size0 + i) * 4, weights);
}
#endif

#ifdef transform_dw_conv_filter
// A work item: (x, y, multiplier index * channel blocks + channel block).
kernel void transform_dw_conv_filter(BUFFER_KERNEL_3D, BUFFERS, int channels, int taps) {
  if (SURPLUS_3D) return;
  const int tap = get_global_id(1) * global_size0 + get_global_id(0);
  const int plane = get_global_id(2);
  const int m = plane / round_up_div4(channels);
  const int c = plane % round_up_div4(channels) * 4;
  const float4 weights =
      load_lanes(input, offset + (m * channels + c) * taps + tap, taps, channels - c);
  STORE4(output, (plane * taps + tap) * 4, weights);
}
#endif

#ifdef transform_arg
kernel void transform_arg(BUFFER_KERNEL_1D, BUFFERS, int count) {
  if (SURPLUS_1D) return;
  const int first = get_global_id(0) * 4;
  STORE4(output, first, load_lanes(input, offset + first, 1, count - first));
}
#endif

#ifdef transform_data_type
kernel void transform_data_type(BUFFER_KERNEL_1D, BUFFERS, int count) {
  if (SURPLUS_1D) return;
  const int first = get_global_id(0) * 4;
  STORE_LANES(output, first, 1, count - first, load_lanes(input, offset + first, 1, count - first));
}
#endif

#ifdef pad_input
// output(n, y, x, c) = input(n, y - pad_top, x - pad_left, c), or 0 where there is none.
// A work item: (x * channel blocks + channel block, n * padded_height + y).
kernel void pad_input(BUFFER_KERNEL_2D, global const IN_DATA_TYPE* input, int height, int width,
                      int channels, int padded_height, int padded_width, int padded_channels,
                      int pad_top, int pad_left, global DATA_TYPE* output) {
  if (SURPLUS_2D) return;
  const int blocks = round_up_div4(padded_channels);
  const int x = (int)get_global_id(0) / blocks;
  const int c = (int)get_global_id(0) % blocks * 4;
  const int row = get_global_id(1);
  const int in_x = x - pad_left;
  const int in_y = row % padded_height - pad_top;
  const bool inside = in_x >= 0 && in_x < width && in_y >= 0 && in_y < height;

  const int from = ((row / padded_height * height + in_y) * width + in_x) * channels + c;
  STORE_LANES(output, (row * padded_width + x) * padded_channels + c, 1, padded_channels - c,
              load_lanes(input, from, 1, inside ? channels - c : 0));
}
#endif
