// The two steps of Gaussian and Laplacian pyramids.

INLINE float8 binomial5(float8 a, float8 b, float8 c, float8 d, float8 e) {
  return a + e + 4.0f * (b + d) + 6.0f * c;
}

INLINE ushort16 binomial5(ushort16 a, ushort16 b, ushort16 c, ushort16 d, ushort16 e) {
  return a + e + (ushort)4 * (b + d) + (ushort)6 * c;
}

// a * the even and b * the odd byte of each pair of 32 bytes. a + b is at most 128.
INLINE ushort16 dot_pairs(global const uchar* p, uchar a, uchar b) {
  const uchar32 bytes = *(global const unaligned_uchar32*)p;
#if X86_SHUFFLES  // one instruction
  typedef char char32 __attribute__((ext_vector_type(32)));
  const char32 weights = __builtin_astype((ushort16)(a | b << 8), char32);
  return __builtin_astype(__builtin_ia32_pmaddubsw256(__builtin_astype(bytes, char32), weights),
                          ushort16);
#else
  const ushort16 pairs = __builtin_astype(bytes, ushort16);
  return a * (pairs & (ushort)0xff) + b * (pairs >> (ushort)8);
#endif
}

// Sixteen bytes of the 8-bit reduction in rows at.y and at.y + 1, in whole numbers: (1, 4, 6, 4, 1)
// in both directions, rounded. All 36 columns from 2 * at.x - 2 on, and the two rows around both,
// exist. Each row is filtered first: result j takes (1, 4) of the pair of columns at 2j - 2, (6, 4)
// of the next pair and 1 of the one after.
INLINE void reduce_bytes(global const uchar* fine, int fine_width, global uchar* out, int width,
                         Span at) {
  global const uchar* left = fine + (2 * at.y - 2) * fine_width + 2 * at.x - 2;
  ushort16 row[7];
#pragma unroll
  for (int i = 0; i < 7; ++i, left += fine_width)
    row[i] = dot_pairs(left, 1, 4) + dot_pairs(left + 2, 6, 4) + dot_pairs(left + 4, 1, 0);
#pragma unroll
  for (int r = 0; r < 2; ++r) {
    const ushort16 sum =
        binomial5(row[2 * r], row[2 * r + 1], row[2 * r + 2], row[2 * r + 3], row[2 * r + 4]);
    *(global unaligned_uchar16*)(out + r * width) =
        convert_uchar16((sum + (ushort)128) >> (ushort)8);
  }
}

// Eight results of the 5x5 binomial filter, at every other pixel of every other row, before they
// are divided by 256. They need 19 columns: three spans, filtered vertically first.
INLINE float8 binomial_of_columns(const float8* column) {
  const float16 v = (float16)(column[0], column[1]);
  const float8 rest = column[2];
  return binomial5(v.even, v.odd, (float8)(v.s2468, v.sace, rest.s0),
                   (float8)(v.s3579, v.sbdf, rest.s1), (float8)(v.s468a, v.sce, rest.s02));
}

// The same for the four spans of a strip in rows strip.y and strip.y + 1, whose
// REDUCED_STRIP_COLUMNS, 72 columns from (2 * strip.x - 2, 2 * strip.y - 2) on, exist in all seven
// rows. The even and odd columns are sorted once for all four spans.
#define REDUCED_STRIP_COLUMNS ((2 * SPANS_A_STRIP + 1) * SPAN_LENGTH)
#define DEFINE_REDUCE_INSIDE(T)                                                                   \
  INLINE void reduce_inside(global const T* src, int src_width, global T* dst, Span strip) {      \
    global const T* top_left = src + (2 * strip.y - 2) * src_width + 2 * strip.x - 2;             \
    float8 column[2][2 * SPANS_A_STRIP + 2];                                                      \
    _Pragma("unroll") for (int i = 0; i < 2 * SPANS_A_STRIP + 1; ++i) {                           \
      global const T* p = top_left + i * SPAN_LENGTH;                                             \
      float8 rows[7];                                                                             \
      _Pragma("unroll") for (int row = 0; row < 7; ++row) rows[row] = read8(p + row * src_width); \
      _Pragma("unroll") for (int r = 0; r < 2; ++r) column[r][i] = binomial5(                     \
          rows[2 * r], rows[2 * r + 1], rows[2 * r + 2], rows[2 * r + 3], rows[2 * r + 4]);       \
    }                                                                                             \
    _Pragma("unroll") for (int r = 0; r < 2; ++r) {                                               \
      column[r][2 * SPANS_A_STRIP + 1] = column[r][2 * SPANS_A_STRIP];                            \
      float8 even[SPANS_A_STRIP + 1], odd[SPANS_A_STRIP + 1];                                     \
      _Pragma("unroll") for (int i = 0; i <= SPANS_A_STRIP; ++i) {                                \
        even[i] = EVEN_LANES(column[r][2 * i], column[r][2 * i + 1]);                             \
        odd[i] = ODD_LANES(column[r][2 * i], column[r][2 * i + 1]);                               \
      }                                                                                           \
      global T* out = dst + (strip.y + r) * strip.width + strip.x;                                \
      _Pragma("unroll") for (int k = 0; k < SPANS_A_STRIP; ++k) {                                 \
        const float8 sum =                                                                        \
            binomial5(even[k], odd[k], LANES_FROM(even[k], even[k + 1], 1),                       \
                      LANES_FROM(odd[k], odd[k + 1], 1), LANES_FROM(even[k], even[k + 1], 2));    \
        write8(out + k * SPAN_LENGTH, sum / 256.0f);                                              \
      }                                                                                           \
    }                                                                                             \
  }

// Of sixteen lanes in a and b: the even ones, the odd ones, and eight from `first` on.
#define EVEN_LANES(a, b) __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14)
#define ODD_LANES(a, b) __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15)
#define LANES_FROM(a, b, first)                                                               \
  __builtin_shufflevector(a, b, first, first + 1, first + 2, first + 3, first + 4, first + 5, \
                          first + 6, first + 7)

DEFINE_REDUCE_INSIDE(half)
DEFINE_REDUCE_INSIDE(float)

INLINE void reduce_span(global const void* src, int src_width, int src_height, global void* dst,
                        int depth, Span at) {
  float8 column[3];
#pragma unroll
  for (int i = 0; i < 3; ++i) {
    const Span top = span_at(2 * at.x - 2 + i * SPAN_LENGTH, 2 * at.y - 2, src_width, src_height);
    float8 rows[5];
#pragma unroll
    for (int row = 0; row < 5; ++row) rows[row] = load_reflected(src, depth, shifted(top, 0, row));
    column[i] = binomial5(rows[0], rows[1], rows[2], rows[3], rows[4]);
  }
  store(dst, depth, at, binomial_of_columns(column) / 256.0f);
}

// dst(x, y) = src filtered by (1, 4, 6, 4, 1) / 16 in both directions, at (2x, 2y), over
// strip_pairs()
kernel void kernel_PyrDown(global const void* src, int src_width, int src_height, global void* dst,
                           int depth, int width, int height) {
  const Span strip = this_strip_pair(width, height);
  if (outside(strip)) return;
  if (LIKELY(strip.x > 0 && strip.x + STRIP_LENGTH <= width && strip.y > 0 &&
             2 * strip.y + 4 < src_height)) {
    if (depth == DEPTH_8U && 2 * (strip.x + STRIP_LENGTH) + 2 <= src_width) {
      global uchar* out = (global uchar*)dst + strip.y * width + strip.x;
#pragma unroll
      for (int part = 0; part < 2; ++part)
        reduce_bytes(src, src_width, out + HALF_STRIP * part, width,
                     shifted(strip, HALF_STRIP * part, 0));
      return;
    }
    if (depth != DEPTH_8U && 2 * strip.x - 2 + REDUCED_STRIP_COLUMNS <= src_width) {
      if (depth == DEPTH_16F)
        return reduce_inside((global const half*)src, src_width, (global half*)dst, strip);
      return reduce_inside((global const float*)src, src_width, (global float*)dst, strip);
    }
  }
  for (int r = 0; r < 2 && strip.y + r < height; ++r) {
    for (int k = 0; k < SPANS_A_STRIP && strip.x + k * SPAN_LENGTH < width; ++k)
      reduce_span(src, src_width, src_height, dst, depth, shifted(strip, k * SPAN_LENGTH, r));
  }
}

// Thirty-two bytes of the plain 8-bit expansion, in whole numbers: fine pixel 2j is
// (1, 6, 1) / 8 of the coarse pixels around j, pixel 2j + 1 the mean of j and j + 1, in both
// directions, rounded. `at` is a strip whose coarse neighbours all lie inside the coarse image.
INLINE uchar32 expand_bytes(global const uchar* coarse, int coarse_width, Span at) {
  global const uchar* centre = coarse + at.y / 2 * coarse_width + at.x / 2;
  ushort16 column[3];  // coarse columns j - 1, j and j + 1, filtered vertically
#pragma unroll
  for (int i = 0; i < 3; ++i) {
    global const uchar* p = centre + i - 1;
    const ushort16 middle = widen16(p), below = widen16(p + coarse_width);
    column[i] = at.y % 2 ? (ushort)4 * (middle + below)
                         : widen16(p - coarse_width) + (ushort)6 * middle + below;
  }
  const ushort16 even = column[0] + (ushort)6 * column[1] + column[2];
  const ushort16 odd = (ushort)4 * (column[1] + column[2]);
  const uchar16 e = convert_uchar16((even + (ushort)32) >> (ushort)6);
  const uchar16 o = convert_uchar16((odd + (ushort)32) >> (ushort)6);
  return __builtin_shufflevector(e, o, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23, 8,
                                 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
}

// dst = kept * dst + sign * the expansion of src + plus for one span; dst is not read if `kept` is
// 0. An 8-bit expansion is rounded first, so that adding it undoes subtracting it.
INLINE void expand_span(global const void* src, int src_width, int src_height, float kept,
                        float sign, float plus, global void* dst, int depth, Span at) {
  if (LIKELY(expands_inside(src_width, src_height, at))) {
    if (depth == DEPTH_16F)
      return expand_inside((global const half*)src, src_width, kept, sign, plus, (global half*)dst,
                           depth, at);
    if (depth == DEPTH_32F)
      return expand_inside((global const float*)src, src_width, kept, sign, plus,
                           (global float*)dst, depth, at);
    return expand_inside((global const uchar*)src, src_width, kept, sign, plus, (global uchar*)dst,
                         depth, at);
  }
  float8 expansion = pyramid_expand(src, depth, src_width, src_height, at);
  if (depth == DEPTH_8U) expansion = convert_float8(round_to_byte(expansion));
  const float8 value = sign * expansion + plus;
  store(dst, depth, at, kept == 0.0f ? value : value + kept * load(dst, depth, at));
}

// The same for the four spans of a strip of halves, whose coarse pixels, and the
// EXPANDED_STRIP_COLUMNS (24) from the first on, lie inside the coarse level: its three rows are
// filtered down once for all four spans.
#define EXPANDED_STRIP_COLUMNS (3 * SPAN_LENGTH)
INLINE void expand_strip_inside(global const half* coarse, int coarse_width, float kept, float sign,
                                float plus, global half* fine, Span strip) {
  global const half* centre = coarse + strip.y / 2 * coarse_width + strip.x / 2 - 1;
  float8 row[3];
#pragma unroll
  for (int i = 0; i < 3; ++i) {
    global const half* p = centre + i * SPAN_LENGTH;
    const float8 below = read8(p + coarse_width);
    const float8 above = strip.y % 2 == 0 ? read8(p - coarse_width) : below;
    row[i] = expand_down(above, read8(p), below, strip.y);
  }
  global half* out = fine + strip.y * strip.width + strip.x;
#pragma unroll
  for (int k = 0; k < SPANS_A_STRIP; ++k, out += SPAN_LENGTH) {
    // Span k starts at coarse pixel 4k.
    const float8 near = k % 2 == 0 ? row[k / 2] : LANES_FROM(row[k / 2], row[k / 2 + 1], 4);
    const float8 value = sign * expand_across(near) + plus;
    write8(out, kept == 0.0f ? value : value + kept * read8(out));
  }
}

// dst = kept * dst + sign * the expansion of src + plus, over strips(); dst is not read if `kept`
// is 0, and an 8-bit expansion is rounded first
kernel void kernel_PyrUp(global const void* src, int src_width, int src_height, float kept,
                         float sign, float plus, global void* dst, int depth, int width,
                         int height) {
  const Span strip = this_strip(width, height);
  if (outside(strip)) return;
  const bool plain = kept == 0.0f && sign == 1.0f && plus == 0.0f;
  const bool inside = expands_inside(src_width, src_height, strip) && is_whole_strip(strip);
  if (LIKELY(inside && depth == DEPTH_8U && plain && strip.x / 2 + HALF_STRIP < src_width)) {
    *(global unaligned_uchar32*)((global uchar*)dst + strip.y * width + strip.x) =
        expand_bytes(src, src_width, strip);
    return;
  }
  if (LIKELY(inside && depth == DEPTH_16F &&
             strip.x / 2 - 1 + EXPANDED_STRIP_COLUMNS <= src_width)) {
    return expand_strip_inside((global const half*)src, src_width, kept, sign, plus,
                               (global half*)dst, strip);
  }
  EACH_SPAN_OF(strip, at,
               expand_span(src, src_width, src_height, kept, sign, plus, dst, depth, at));
}
