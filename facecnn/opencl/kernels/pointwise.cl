// Activations are 16-bit and channel-last: (row, column, channel). Results keep their low 16 bits.

// a * b + c modulo 2^32.
int wrapping_mad(int a, int b, int c) { return as_int(as_uint(a) * as_uint(b) + as_uint(c)); }

// (pixel - mean) * rate * multi_rate, rounded half away from zero.
short quantize_pixel(uchar pixel, float mean, float rate, float multi_rate) {
  const float value = (pixel - mean) * rate;
  return (short)convert_int_sat(value * multi_rate + (value < 0 ? -0.5f : 0.5f));
}

kernel void input_image_transform_channel_1_kernel_program(int size, float mean_value, float rate,
                                                           float multi_rate,
                                                           global const uchar* input,
                                                           global short* output) {
  const int i = get_global_id(0);
  if (i < size) output[i] = quantize_pixel(input[i], mean_value, rate, multi_rate);
}

// The input is planar, with any number of channels.
kernel void input_image_transform_channel_3_kernel_program(
    int input_channel, int input_height, int input_width, global const float* mean_value,
    global const float* rate, float multi_rate, global const uchar* input, global short* output) {
  const int i = get_global_id(0);
  const int c = i % input_channel;
  const uchar pixel = input[c * input_height * input_width + i / input_channel];
  output[i] = quantize_pixel(pixel, mean_value[c], rate[c], multi_rate);
}

// out = in >= 0 ? in : trunc(negative_slope * in)
kernel void relu_func_program(global const short* in, global short* out, float negative_slope) {
  const int i = get_global_id(0);
  out[i] = in[i] >= 0 ? in[i] : (short)convert_int_sat(negative_slope * in[i]);
}

// out = ((in - mean) * multi_variance + half_value) >> move_value
kernel void batchnorm_func_program(int channel, int half_value, int move_value,
                                   global const short* mean, global const short* multi_variance,
                                   global const short* in, global short* out) {
  const int i = get_global_id(0);
  const int c = i % channel;
  out[i] = (short)(wrapping_mad(in[i] - mean[c], multi_variance[c], half_value) >> move_value);
}

// out = (in * scale + bias) >> fixed_right_move_value
kernel void scale_func_program(int n, int channel, int fixed_right_move_value,
                               global const short* scale, global const int* bias,
                               global const short* in, global short* out) {
  const int i = get_global_id(0);
  const int c = i % channel;
  if (i < n) out[i] = (short)(wrapping_mad(in[i], scale[c], bias[c]) >> fixed_right_move_value);
}
