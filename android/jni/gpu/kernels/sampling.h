// Reading an image at computed positions: tables, warps, and small maps stretched over a frame.

// The elements from[i] for the eight i of an int8.
#define GATHER(from, i)                                                                     \
  ((float8)(read(from, (i).s0), read(from, (i).s1), read(from, (i).s2), read(from, (i).s3), \
            read(from, (i).s4), read(from, (i).s5), read(from, (i).s6), read(from, (i).s7)))

// Limits indices that are not negative, or are whatever a NaN converts to, to 0..last.
INLINE int8 at_most(int8 i, int last) { return as_int8(min(as_uint8(i), (uint8)(last))); }

// The lanes v[i], of which only the low three bits count.
INLINE float8 permute(float8 v, int8 i) {
#if X86_SHUFFLES  // one instruction, where the library's shuffle() is a loop
  return __builtin_ia32_permvarsf256(v, i);
#else
  return shuffle(v, as_uint8(i));
#endif
}

// For images of element type T:
//   lookup(table, value)         the nearest of a table's 256 entries
//   lookup(table, value, last)   the nearest of the entries 0 to last
//   lookup_smooth(table, value)  linear between 256 entries, so that fractions survive
//   sample(image, width, height, x, y)
//       bilinear, with pixel centres at whole numbers; beyond the image its edge repeats
//   sample_map(map, map_width, map_height, at)
//       a map of any size stretched over the image of `at`, as cv::resize would stretch it
#define DEFINE_SAMPLING(T)                                                                         \
  INLINE float8 lookup(global const T* table, float8 value, int last) {                            \
    const int8 index = at_most(convert_int8(clamp(value + 0.5f, 0.0f, (float)last)), last);        \
    return GATHER(table, index);                                                                   \
  }                                                                                                \
  INLINE float8 lookup(global const T* table, float8 value) { return lookup(table, value, 255); }  \
  INLINE float8 lookup_smooth(global const T* table, float8 value) {                               \
    const float8 position = clamp(value, 0.0f, 255.0f);                                            \
    const int8 below = at_most(convert_int8(position), 254);                                       \
    return mix(GATHER(table, below), GATHER(table + 1, below), position - convert_float8(below));  \
  }                                                                                                \
  INLINE float8 sample(global const T* image, int width, int height, float8 x, float8 y) {         \
    x = clamp(x, 0.0f, width - 1.0f);                                                              \
    y = clamp(y, 0.0f, height - 1.0f);                                                             \
    const int8 left = at_most(convert_int8(x), width - 1), right = at_most(left + 1, width - 1);   \
    const int8 row = at_most(convert_int8(y), height - 1);                                         \
    const int8 top = row * width, bottom = at_most(row + 1, height - 1) * width;                   \
    const float8 across = x - convert_float8(left);                                                \
    return mix(mix(GATHER(image, top + left), GATHER(image, top + right), across),                 \
               mix(GATHER(image, bottom + left), GATHER(image, bottom + right), across),           \
               y - convert_float8(row));                                                           \
  }                                                                                                \
  OUT_OF_LINE float8 sample_row(global const T* image, int width, int height, float8 x, float y) { \
    return sample(image, width, height, x, (float8)(y));                                           \
  }                                                                                                \
  INLINE float8 sample_map(global const T* map, int map_width, int map_height, Span at) {          \
    if (map_width == at.width && map_height == at.height) return load(map, at);                    \
    const float8 x = fmax((columns(at) + 0.5f) * ((float)map_width / at.width) - 0.5f, 0.0f);      \
    const float y = fmax((at.y + 0.5f) * ((float)map_height / at.height) - 0.5f, 0.0f);            \
    const int8 left = convert_int8(x);                                                             \
    if (!LIKELY(left.s7 - left.s0 < SPAN_LENGTH - 1))                                              \
      return sample_row(map, map_width, map_height, x, y);                                         \
    /* One span of the map lies under all eight pixels. */                                         \
    const Span under = span_at(left.s0, (int)y, map_width, map_height);                            \
    const float8 row = mix(load(map, under), load(map, shifted(under, 0, 1)), y - under.y);        \
    const int8 lane = left - left.s0;                                                              \
    return mix(permute(row, lane), permute(row, lane + 1), x - convert_float8(left));              \
  }

DEFINE_SAMPLING(uchar)
DEFINE_SAMPLING(short)
DEFINE_SAMPLING(half)
DEFINE_SAMPLING(float)

typedef struct {
  float8 x, y;
} Positions;

// sample() of both channels of a chroma plane.
INLINE float16 sample_chroma(global const uchar* uv, int width, int height, Positions p) {
  const float8 x = clamp(p.x, 0.0f, width - 1.0f), y = clamp(p.y, 0.0f, height - 1.0f);
  const int8 column = at_most(convert_int8(x), width - 1);
  const int8 row = at_most(convert_int8(y), height - 1);
  const int8 left = 2 * column, right = 2 * at_most(column + 1, width - 1);
  const int8 top = row * 2 * width, bottom = at_most(row + 1, height - 1) * 2 * width;
  const float8 across = x - convert_float8(column);
  float8 channel[2];
  for (int c = 0; c < 2; ++c) {
    channel[c] = mix(mix(GATHER(uv + c, top + left), GATHER(uv + c, top + right), across),
                     mix(GATHER(uv + c, bottom + left), GATHER(uv + c, bottom + right), across),
                     y - convert_float8(row));
  }
  return interleave(channel[0], channel[1]);
}
