// The two steps of Gaussian and Laplacian pyramids.

INLINE float8 binomial5(float8 a, float8 b, float8 c, float8 d, float8 e) {
  return a + e + 4.0f * (b + d) + 6.0f * c;
}

// The 5x5 binomial filter at every other pixel of every other row.
kernel void kernel_PyrDown(global const void* src, int src_width, int src_height, global void* dst,
                           int depth, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  // Eight results need 19 columns: three spans, filtered vertically first.
  float8 column[3];
#pragma unroll
  for (int i = 0; i < 3; ++i) {
    const Span top = span_at(2 * at.x - 2 + i * SPAN_LENGTH, 2 * at.y - 2, src_width, src_height);
    float8 rows[5];
#pragma unroll
    for (int row = 0; row < 5; ++row) rows[row] = load_reflected(src, depth, shifted(top, 0, row));
    column[i] = binomial5(rows[0], rows[1], rows[2], rows[3], rows[4]);
  }
  const float16 v = (float16)(column[0], column[1]);
  const float8 rest = column[2];
  const float8 sum =
      binomial5(v.even, v.odd, (float8)(v.s2468, v.sace, rest.s0),
                (float8)(v.s3579, v.sbdf, rest.s1), (float8)(v.s468a, v.sce, rest.s02));
  store(dst, depth, at, sum / 256.0f);
}

// dst = kept * dst + sign * the expansion of src + plus; dst is not read if `kept` is 0. An 8-bit
// expansion is rounded first, so that adding it undoes subtracting it.
kernel void kernel_PyrUp(global const void* src, int src_width, int src_height, float kept,
                         float sign, float plus, global void* dst, int depth, int width,
                         int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  float8 expansion = pyramid_expand(src, depth, src_width, src_height, at);
  if (depth == DEPTH_8U) expansion = convert_float8(round_to_byte(expansion));
  const float8 value = sign * expansion + plus;
  store(dst, depth, at, kept == 0.0f ? value : value + kept * load(dst, depth, at));
}
