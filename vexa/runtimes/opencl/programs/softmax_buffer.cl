// The softmax over the channels of an NHWC buffer, or with USE_LOG its logarithm. A work item makes
// four channels: (channel block, x, row).
kernel void softmax(BUFFER_KERNEL_3D, global const IN_DATA_TYPE* input, int channels,
                    global DATA_TYPE* output) {
  if (SURPLUS_3D) return;
  const int pixel = (get_global_id(2) * global_size1 + get_global_id(1)) * channels;

  float peak = load(input, pixel);
  for (int c = 1; c < channels; ++c) peak = fmax(peak, load(input, pixel + c));
  float sum = 0.f;
  for (int c = 0; c < channels; ++c) sum += exp(load(input, pixel + c) - peak);

  const int first = get_global_id(0) * 4;
  const float4 scores = load_lanes(input, pixel + first, 1, channels - first) - peak;
#ifdef USE_LOG
  STORE_LANES(output, pixel + first, 1, channels - first, scores - log(sum));
#else
  STORE_LANES(output, pixel + first, 1, channels - first, exp(scores) / sum);
#endif
}
