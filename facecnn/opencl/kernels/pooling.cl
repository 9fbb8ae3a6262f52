// The cells of a window along one axis: [x, y), clipped to [0, size).
int2 clip_window(int start, int length, int size) {
  return (int2)(max(start, 0), min(start + length, size));
}

// The largest of -32767 and the cells of a window, where cell (x, y) is at
// cells[y * row_pitch + x * step].
short window_max(global const short* cells, int2 rows, int2 columns, int row_pitch, int step) {
  short largest = -32767;
  for (int y = rows.x; y < rows.y; ++y) {
    for (int x = columns.x; x < columns.y; ++x) {
      largest = max(largest, cells[y * row_pitch + x * step]);
    }
  }
  return largest;
}

// top = trunc(sum of the window / its cells up to the padded edge + 0.5)
kernel void avg_pool_func_program(int out_size, global const short* bottom_data, int num,
                                  int channels, int height, int width, int pooled_height,
                                  int pooled_width, int kernel_h, int kernel_w, int stride_h,
                                  int stride_w, int pad_h, int pad_w, global short* top_data) {
  const int i = get_global_id(0);
  const int image = i / (channels * pooled_width * pooled_height);
  if (i >= out_size || image >= num) return;
  const int top = i / (channels * pooled_width) % pooled_height * stride_h - pad_h;
  const int left = i / channels % pooled_width * stride_w - pad_w;
  const int2 rows = clip_window(top, kernel_h, height);
  const int2 columns = clip_window(left, kernel_w, width);
  global const short* channel = bottom_data + image * height * width * channels + i % channels;

  int sum = 0;
  for (int y = rows.x; y < rows.y; ++y) {
    for (int x = columns.x; x < columns.y; ++x) sum += channel[(y * width + x) * channels];
  }
  const int cells = min(kernel_h, height + pad_h - top) * min(kernel_w, width + pad_w - left);
  const float multi_pool_size = 1.0f / max(cells, 1);
  top_data[i] = (short)convert_int(sum * multi_pool_size + 0.5f);
}

// output = the largest of -32767 and the window's cells inside the input. One work item makes four
// channels of one pixel.
kernel void maxpooling_2d_kernel_program(int global_size_dim0, int global_size_dim1,
                                         int global_size_dim2, global const short* input,
                                         int in_height, int in_width, int in_chan, int out_height,
                                         int out_chan, int pad_top, int pad_left, int stride_h,
                                         int stride_w, int kernel_h, int kernel_w,
                                         global short* output) {
  const int first = 4 * get_global_id(0);
  const int out_x = get_global_id(1);
  const int out_y = get_global_id(2);
  if (out_x >= global_size_dim1 || out_y >= min(global_size_dim2, out_height)) return;
  const int2 rows = clip_window(out_y * stride_h - pad_top, kernel_h, in_height);
  const int2 columns = clip_window(out_x * stride_w - pad_left, kernel_w, in_width);

  for (int c = first; c < min(first + 4, global_size_dim0); ++c) {
    output[(out_y * global_size_dim1 + out_x) * out_chan + c] =
        window_max(input + c, rows, columns, in_width * in_chan, in_chan);
  }
}

// The same maximum for planar activations, one element for each work item. No layer launches it,
// since activations on OpenCL are channel-last.
kernel void max_poolfunc_program(int out_size, global const short* bottom_data, int num,
                                 int channels, int height, int width, int pooled_height,
                                 int pooled_width, int kernel_h, int kernel_w, int stride_h,
                                 int stride_w, int pad_h, int pad_w, global short* top_data) {
  const int i = get_global_id(0);
  const int plane = i / (pooled_width * pooled_height);
  if (i >= out_size || plane >= num * channels) return;
  const int top = i / pooled_width % pooled_height * stride_h - pad_h;
  const int2 rows = clip_window(top, kernel_h, height);
  const int2 columns = clip_window(i % pooled_width * stride_w - pad_w, kernel_w, width);
  top_data[i] = window_max(bottom_data + plane * height * width, rows, columns, width, 1);
}
