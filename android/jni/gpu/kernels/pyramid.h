// The 5x5 binomial filter of the pyramids, with the edges of cv::pyrDown() and cv::pyrUp().

// A span of the level below `coarse`, which is coarse_width by coarse_height. at.x is even.
INLINE float8 pyramid_expand(global const void* coarse, int depth, int coarse_width,
                             int coarse_height, Span at) {
  const Span near = span_at(at.x / 2 - 1, at.y / 2, coarse_width, coarse_height);
  const float8 centre = load(coarse, depth, near);
  const float8 below = load(coarse, depth, shifted(near, 0, 1));
  float8 row = 0.5f * (centre + below);
  if (at.y % 2 == 0) {
    const float8 above = near.y == 0 ? below : load(coarse, depth, shifted(near, 0, -1));
    row = 0.125f * (above + below) + 0.75f * centre;
  }
  if (at.x == 0) row.s0 = row.s2;
  const float8 before = (float8)(0.125f, 0.0f, 0.125f, 0.0f, 0.125f, 0.0f, 0.125f, 0.0f);
  const float8 after = (float8)(0.125f, 0.5f, 0.125f, 0.5f, 0.125f, 0.5f, 0.125f, 0.5f);
  return before * row.s00112233 + (1.0f - before - after) * row.s11223344 + after * row.s22334455;
}
