// The program puts pointwise.cl before this file, whose wrapping_mad the kernels here use.

// Copies the input into a border of zeros, with channels and columns filled up to multiples of 4.
// One work item makes four channels of one pixel.
kernel void pad_input_kernel_program(global const short* input, int in_height, int in_width,
                                     int in_chan, global short* output, int pad_size) {
  const int blocks = (in_chan + 3) / 4;
  const int item = get_global_id(0);
  const int row = get_global_id(1);
  const int first = 4 * (item % blocks);
  const int x = item / blocks - pad_size;
  const int y = row - pad_size;

  short values[4] = {0, 0, 0, 0};
  if (x >= 0 && x < in_width && y >= 0 && y < in_height) {
    for (int i = 0; i < min(4, in_chan - first); ++i) {
      values[i] = input[(y * in_width + x) * in_chan + first + i];
    }
  }
  vstore4(vload4(0, values), row * get_global_size(0) + item, output);
}

// On an x86 core without 512-bit registers, clang notes at every call that takes or gives sixteen
// ints that they go through memory, as the calling convention of such cores requires. The program
// is compiled for one core and linked as a whole, so both sides of every call agree.
#if defined(__clang__) && defined(__x86_64__)
#pragma clang diagnostic ignored "-Wpsabi"
#endif

// Adds the products of four input channels to the sums of four output channels.
int4 add_products(int4 sums, short4 inputs, int16 weights) {
  const int4 x = convert_int4(inputs);
  sums = mad24(x.s0000, weights.s0123, sums);
  sums = mad24(x.s1111, weights.s4567, sums);
  sums = mad24(x.s2222, weights.s89ab, sums);
  return mad24(x.s3333, weights.scdef, sums);
}

// output = round(sum of weight * input * weight_rate / 2^fixed_out_move_value) + bias, and at least
// 0 with bRelu. One work item makes four channels of four neighbouring pixels. The filter is
// ordered by block of four output channels, tap, input channel, output channel within the block.
kernel void fixed_conv2d_kernel_program(global const short* padded_input, global const char* filter,
                                        global const short* bias, global const short* weight_rate,
                                        int new_input_channel, int new_input_width,
                                        int output_channel, int output_width, int kernel_size,
                                        int w_stride_, int h_stride_, int fixed_out_move_value,
                                        int bRelu, global short* output) {
  const int blocks = (output_channel + 3) / 4;
  const int block = get_global_id(0) % blocks;
  const int first_x = 4 * (get_global_id(0) / blocks);
  const int y = get_global_id(1);
  const int columns = min(4, output_width - first_x);

  int4 sums[4] = {(int4)0, (int4)0, (int4)0, (int4)0};
  filter += block * kernel_size * kernel_size * new_input_channel * 4;
  for (int ky = 0; ky < kernel_size; ++ky) {
    for (int kx = 0; kx < kernel_size; ++kx) {
      const int pixel = (y * h_stride_ + ky) * new_input_width + first_x * w_stride_ + kx;
      for (int c = 0; c < new_input_channel; c += 4, filter += 16) {
        const int16 weights = convert_int16(vload16(0, filter));
        for (int j = 0; j < columns; ++j) {
          const int offset = (pixel + j * w_stride_) * new_input_channel + c;
          sums[j] = add_products(sums[j], vload4(0, padded_input + offset), weights);
        }
      }
    }
  }

  const int half_value = (1 << fixed_out_move_value) >> 1;
  for (int j = 0; j < columns; ++j) {
    int lanes[4];
    vstore4(sums[j], 0, lanes);
    for (int c = 4 * block; c < min(4 * block + 4, output_channel); ++c) {
      // Not mad24: a sum may need more than 24 bits.
      const int scaled = wrapping_mad(lanes[c % 4], weight_rate[c], half_value);
      const int value = (scaled >> fixed_out_move_value) + bias[c];
      output[(y * output_width + first_x + j) * output_channel + c] =
          (short)(bRelu ? max(value, 0) : value);
    }
  }
}

// output = (sum of weight * input + bias) >> fixed_out_move_value. The weights are in planar order.
kernel void inner_product_kernel_program(int input_channel, int input_width, int input_height,
                                         global const short* input, global const short* weight,
                                         global const int* bias, int fixed_out_move_value,
                                         global short* output) {
  const int o = get_global_id(0);
  const int pixels = input_width * input_height;
  weight += o * input_channel * pixels;
  int sum = bias[o];
  for (int c = 0; c < input_channel; ++c) {
    for (int p = 0; p < pixels; ++p)
      sum = wrapping_mad(input[p * input_channel + c], *weight++, sum);
  }
  output[o] = (short)(sum >> fixed_out_move_value);
}
