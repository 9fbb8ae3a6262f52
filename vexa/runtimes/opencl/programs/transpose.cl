// Between NHWC and NCHW. The input is (N, dim1, dim2, dim3), and a work item moves four neighbours
// of its last axis: (index on that axis / 4, index on axis 2, n * dim1 + index on axis 1).

#ifdef nhwc_to_nchw
kernel void nhwc_to_nchw(BUFFER_KERNEL_3D, global const IN_DATA_TYPE* input, int height,
                         int channels, global DATA_TYPE* output) {
  if (SURPLUS_3D) return;
  const int c = 4 * get_global_id(0);
  const int x = get_global_id(1);
  const int row = get_global_id(2);
  const int width = global_size1;
  const float4 values = load_lanes(input, (row * width + x) * channels + c, 1, channels - c);
  const int first = ((row / height * channels + c) * height + row % height) * width + x;
  STORE_LANES(output, first, height * width, channels - c, values);
}
#endif

#ifdef nchw_to_nhwc
kernel void nchw_to_nhwc(BUFFER_KERNEL_3D, global const IN_DATA_TYPE* input, int channels,
                         int width, global DATA_TYPE* output) {
  if (SURPLUS_3D) return;
  const int x = 4 * get_global_id(0);
  const int y = get_global_id(1);
  const int plane = get_global_id(2);
  const int height = global_size1;
  const float4 values = load_lanes(input, (plane * height + y) * width + x, 1, width - x);
  const int first = ((plane / channels * height + y) * width + x) * channels + plane % channels;
  STORE_LANES(output, first, channels, width - x, values);
}
#endif
