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

// kernel_mix_weightY() of a src that keeps `keep` of its fine detail: its 5 x 5 binomial blur,
// mirrored beyond the edge as by reflect(), plus keep * (src - blur). Where the share is 0
// everywhere in a span, dst is left as it is, as the plain mix leaves it.
kernel void kernel_mix_weightY_detail(global const uchar* src, global uchar* dst, int width,
                                      int height, global const uchar* weight, int map_width,
                                      int map_height, int width_w, int height_w, float ratio,
                                      float keep) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 share = mixed_in_share(weight, map_width, map_height, width_w, height_w, ratio, at);
  if (all(share == 0.0f)) return;
  // The blur's columns, from x - 2 to x + 13, of which the taps use up to x + 9.
  const float taps[5] = {1.0f, 4.0f, 6.0f, 4.0f, 1.0f};
  float8 left = 0.0f;
  float8 right = 0.0f;
#pragma unroll
  for (int dy = -2; dy <= 2; ++dy) {
    left += taps[dy + 2] * load_reflected(src, shifted(at, -2, dy));
    right += taps[dy + 2] * load_reflected(src, shifted(at, 6, dy));
  }
  const float16 c = (float16)(left, right);
  const float8 blur =
      (c.s01234567 + 4.0f * c.s12345678 + 6.0f * c.s23456789 + 4.0f * c.s3456789a + c.s456789ab) *
      (1.0f / 256.0f);
  const float8 repaint = blur + keep * (load(src, at) - blur);
  store(dst, at, mix(load(dst, at), repaint, share));
}
