// The 5x5 binomial filter of the pyramids, with the edges of cv::pyrDown() and cv::pyrUp().

// The vertical step: a row of the finer level from rows of the coarser one. `above` is not used
// for an odd row.
INLINE float8 expand_down(float8 above, float8 centre, float8 below, int y) {
  return y % 2 == 0 ? 0.125f * (above + below) + 0.75f * centre : 0.5f * (centre + below);
}

// The horizontal step: a span of the finer level from the coarse pixels of its row, the first of
// which lies left of the span.
INLINE float8 expand_across(float8 row) {
  const float8 before = (float8)(0.125f, 0.0f, 0.125f, 0.0f, 0.125f, 0.0f, 0.125f, 0.0f);
  const float8 after = (float8)(0.125f, 0.5f, 0.125f, 0.5f, 0.125f, 0.5f, 0.125f, 0.5f);
  return before * row.s00112233 + (1.0f - before - after) * row.s11223344 + after * row.s22334455;
}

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
  return expand_across(row);
}

// Whether the coarse pixels of a span all lie inside the coarse level, and the span in its row, so
// that neither needs an edge.
INLINE bool expands_inside(int coarse_width, int coarse_height, Span at) {
  return at.x > 0 && at.x / 2 + SPAN_LENGTH - 1 <= coarse_width && at.y > 1 &&
         at.y / 2 + 1 < coarse_height && is_whole(at);
}

// fine = kept * fine + sign * expansion + plus for such a span, with an 8-bit expansion rounded
// first; fine is not read if `kept` is 0.
#define DEFINE_EXPAND_INSIDE(T)                                                               \
  INLINE void expand_inside(global const T* coarse, int coarse_width, float kept, float sign, \
                            float plus, global T* fine, int depth, Span at) {                 \
    global const T* centre = coarse + at.y / 2 * coarse_width + at.x / 2 - 1;                 \
    const float8 below = read8(centre + coarse_width);                                        \
    const float8 above = at.y % 2 == 0 ? read8(centre - coarse_width) : below;                \
    float8 expansion = expand_across(expand_down(above, read8(centre), below, at.y));         \
    if (depth == DEPTH_8U) expansion = convert_float8(round_to_byte(expansion));              \
    const float8 value = sign * expansion + plus;                                             \
    global T* out = fine + at.y * at.width + at.x;                                            \
    write8(out, kept == 0.0f ? value : value + kept * read8(out));                            \
  }

DEFINE_EXPAND_INSIDE(uchar)
DEFINE_EXPAND_INSIDE(half)
DEFINE_EXPAND_INSIDE(float)
