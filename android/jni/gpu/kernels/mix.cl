// min(1, weight / 255 * ratio), with the map stretched over width_w by height_w pixels of the
// plane.
INLINE float8 mixed_in_share(global const uchar* weight, int map_width, int map_height, int width_w,
                             int height_w, float ratio, Span at) {
  const Span covered = span_at(at.x, at.y, width_w, height_w);
  return min(sample_map(weight, map_width, map_height, covered) * (ratio / 255.0f), 1.0f);
}

// dst += (src - dst) * share, on a luma plane.
kernel void kernel_mix_weightY(global const uchar* src, global uchar* dst, int width, int height,
                               global const uchar* weight, int map_width, int map_height,
                               int width_w, int height_w, float ratio) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 share = mixed_in_share(weight, map_width, map_height, width_w, height_w, ratio, at);
  store(dst, at, mix(load(dst, at), load(src, at), share));
}

// The same on a chroma plane.
kernel void kernel_mix_weightUV(global const uchar* src, global uchar* dst, int width, int height,
                                global const uchar* weight, int map_width, int map_height,
                                int width_w, int height_w, float ratio) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 share = mixed_in_share(weight, map_width, map_height, width_w, height_w, ratio, at);
  store_pairs(dst, at, mix(load_pairs(dst, at), load_pairs(src, at), interleave(share, share)));
}
