// Averaging aligned frames of one exposure.

INLINE float8 first_frame_share(global const uchar* weight, int weight_width, int weight_height,
                                Span at) {
  return fmin(sample_map(weight, weight_width, weight_height, at) / 128.0f, 1.0f);
}

// dst = second + (first - second) * min(weight / 128, 1)
kernel void kernel_mixy_8u(global const uchar* first, global const uchar* second,
                           global const uchar* weight, int weight_width, int weight_height,
                           global uchar* dst, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 share = first_frame_share(weight, weight_width, weight_height, at);
  store(dst, at, mix(load(second, at), load(first, at), share));
}

// The same for chroma.
kernel void kernel_mixuv_8u(global const uchar* first, global const uchar* second,
                            global const uchar* weight, int weight_width, int weight_height,
                            global uchar* dst, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 share = first_frame_share(weight, weight_width, weight_height, at);
  store_pairs(dst, at,
              mix(load_pairs(second, at), load_pairs(first, at), interleave(share, share)));
}

// dst = a + (b - a) * b_share + (c - a) * c_share, where c may be null. The width counts elements.
kernel void kernel_weight_average_8u(global const uchar* a, global const uchar* b, float b_share,
                                     global const uchar* c, float c_share, global uchar* dst,
                                     int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 base = load(a, at);
  float8 mean = base + (load(b, at) - base) * b_share;
  if (c) mean += (load(c, at) - base) * c_share;
  store(dst, at, mean);
}
