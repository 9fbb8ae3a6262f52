// Loading and storing pixels. Arithmetic is always float; uchar, short, half and float are only
// ways to keep a value. A store to an integer type rounds to nearest and saturates.

typedef uchar8 __attribute__((aligned(1))) unaligned_uchar8;
typedef uchar16 __attribute__((aligned(1))) unaligned_uchar16;
typedef short8 __attribute__((aligned(2))) unaligned_short8;
typedef float8 __attribute__((aligned(4))) unaligned_float8;

// Thirty-two bytes, one vector on CPU cores: as vectors, `a < b ? a : b` works by lane.
typedef uchar uchar32 __attribute__((ext_vector_type(32)));
typedef uchar32 __attribute__((aligned(1))) unaligned_uchar32;
typedef ushort16 __attribute__((aligned(1))) unaligned_ushort16;
typedef short16 __attribute__((aligned(1))) unaligned_short16;

// Span k of a strip's 32 bytes.
INLINE uchar8 span_of(uchar32 bytes, int k) {
  return k == 0 ? bytes.lo.lo : k == 1 ? bytes.lo.hi : k == 2 ? bytes.hi.lo : bytes.hi.hi;
}

INLINE int8 round_to_byte(float8 v) { return convert_int8(clamp(v + 0.5f, 0.0f, 255.0f)); }

INLINE float sum_of_lanes(float8 v) { return dot(v.lo + v.hi, (float4)(1.0f)); }

// One element.

INLINE float read(global const uchar* p, int i) { return p[i]; }
INLINE float read(global const short* p, int i) { return p[i]; }
INLINE float read(global const float* p, int i) { return p[i]; }

INLINE void write(global uchar* p, int i, float v) { p[i] = (int)clamp(v + 0.5f, 0.0f, 255.0f); }
INLINE void write(global short* p, int i, float v) { p[i] = convert_short_sat_rte(v); }
INLINE void write(global float* p, int i, float v) { p[i] = v; }

// On CPU cores the library converts a single half in software, the compiler in one instruction.
#if defined(__F16C__) || defined(__aarch64__)
INLINE float read(global const half* p, int i) { return __builtin_load_halff(p + i); }
INLINE void write(global half* p, int i, float v) { __builtin_store_halff(v, p + i); }
#else
INLINE float read(global const half* p, int i) { return vload_half(i, p); }
INLINE void write(global half* p, int i, float v) { vstore_half(v, i, p); }
#endif

// Eight consecutive elements, unchecked.

INLINE float8 read8(global const uchar* p) {
  return convert_float8(*(global const unaligned_uchar8*)p);
}
INLINE float8 read8(global const short* p) {
  return convert_float8(*(global const unaligned_short8*)p);
}
INLINE float8 read8(global const half* p) { return vload_half8(0, p); }
INLINE float8 read8(global const float* p) { return *(global const unaligned_float8*)p; }

INLINE void write8(global uchar* p, float8 v) {
  *(global unaligned_uchar8*)p = convert_uchar8(round_to_byte(v));
}
INLINE void write8(global short* p, float8 v) {
  *(global unaligned_short8*)p = convert_short8(
      convert_int8(clamp(v, -32768.0f, 32767.0f) + (v < 0.0f ? -0.5f : (float8)(0.5f))));
}
INLINE void write8(global half* p, float8 v) { vstore_half8(v, 0, p); }
INLINE void write8(global float* p, float8 v) { *(global unaligned_float8*)p = v; }

// Sixteen consecutive bytes, widened for sums that stay exact.
INLINE ushort16 widen16(global const uchar* p) {
  return convert_ushort16(*(global const unaligned_uchar16*)p);
}

// The four spans of a strip of bytes that lies inside its row. Stores round as write8 does.
typedef struct {
  float8 span[SPANS_A_STRIP];
} Strip;

INLINE Strip read_strip(global const uchar* p) {
  const uchar32 bytes = *(global const unaligned_uchar32*)p;
  Strip strip;
#pragma unroll
  for (int k = 0; k < SPANS_A_STRIP; ++k) strip.span[k] = convert_float8(span_of(bytes, k));
  return strip;
}

// Four spans rounded as round_to_byte() rounds them, in one vector.
INLINE uchar32 round_to_bytes(float8 a, float8 b, float8 c, float8 d) {
#if X86_SHUFFLES  // two packs and a permutation, where conversions move lane by lane
  const short16 low = __builtin_ia32_packusdw256(round_to_byte(a), round_to_byte(b));
  const short16 high = __builtin_ia32_packusdw256(round_to_byte(c), round_to_byte(d));
  const int8 quads = as_int8(__builtin_ia32_packuswb256(low, high));
  return __builtin_astype(__builtin_ia32_permvarsi256(quads, (int8)(0, 4, 1, 5, 2, 6, 3, 7)),
                          uchar32);
#else
  const uchar16 low = (uchar16)(convert_uchar8(round_to_byte(a)), convert_uchar8(round_to_byte(b)));
  const uchar16 high =
      (uchar16)(convert_uchar8(round_to_byte(c)), convert_uchar8(round_to_byte(d)));
  return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                                 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
#endif
}

INLINE void write_strip(global uchar* p, Strip strip) {
  *(global unaligned_uchar32*)p =
      round_to_bytes(strip.span[0], strip.span[1], strip.span[2], strip.span[3]);
}

// Spans of a single-channel image of element type T:
//   load(image, at)            beyond the image, its edge pixel repeats
//   load_reflected(image, at)  beyond the image, it is mirrored as by reflect()
//   store(image, at, value)    lanes beyond the right edge are dropped
#define DEFINE_SPAN_ACCESS(T)                                                               \
  OUT_OF_LINE float8 load_at_edge(global const T* row, int x, int width, int mirror) {      \
    float lanes[SPAN_LENGTH];                                                               \
    for (int i = 0; i < SPAN_LENGTH; ++i)                                                   \
      lanes[i] = read(row, mirror ? reflect(x + i, width) : clamp(x + i, 0, width - 1));    \
    return vload8(0, lanes);                                                                \
  }                                                                                         \
  OUT_OF_LINE void store_at_edge(global T* first, int count, float8 value) {                \
    float lanes[SPAN_LENGTH];                                                               \
    vstore8(value, 0, lanes);                                                               \
    for (int i = 0; i < count; ++i) write(first, i, lanes[i]);                              \
  }                                                                                         \
  INLINE float8 load(global const T* image, Span at) {                                      \
    global const T* row = image + clamp(at.y, 0, at.height - 1) * at.width;                 \
    return LIKELY(is_whole(at)) ? read8(row + at.x) : load_at_edge(row, at.x, at.width, 0); \
  }                                                                                         \
  INLINE float8 load_reflected(global const T* image, Span at) {                            \
    global const T* row = image + reflect(at.y, at.height) * at.width;                      \
    return LIKELY(is_whole(at)) ? read8(row + at.x) : load_at_edge(row, at.x, at.width, 1); \
  }                                                                                         \
  INLINE void store(global T* image, Span at, float8 value) {                               \
    global T* first = image + at.y * at.width + at.x;                                       \
    if (LIKELY(is_whole(at)))                                                               \
      write8(first, value);                                                                 \
    else                                                                                    \
      store_at_edge(first, at.width - at.x, value);                                         \
  }

DEFINE_SPAN_ACCESS(uchar)
DEFINE_SPAN_ACCESS(short)
DEFINE_SPAN_ACCESS(half)
DEFINE_SPAN_ACCESS(float)

// The same for a kernel that serves several element types and is told the image's OpenCV depth.

enum { DEPTH_8U = 0, DEPTH_16S = 3, DEPTH_32F = 5, DEPTH_16F = 7 };

INLINE float8 load(global const void* image, int depth, Span at) {
  if (depth == DEPTH_8U) return load((global const uchar*)image, at);
  if (depth == DEPTH_16F) return load((global const half*)image, at);
  if (depth == DEPTH_32F) return load((global const float*)image, at);
  return load((global const short*)image, at);
}

INLINE float8 load_reflected(global const void* image, int depth, Span at) {
  if (depth == DEPTH_8U) return load_reflected((global const uchar*)image, at);
  if (depth == DEPTH_16F) return load_reflected((global const half*)image, at);
  if (depth == DEPTH_32F) return load_reflected((global const float*)image, at);
  return load_reflected((global const short*)image, at);
}

INLINE void store(global void* image, int depth, Span at, float8 value) {
  if (depth == DEPTH_8U) {
    store((global uchar*)image, at, value);
  } else if (depth == DEPTH_16F) {
    store((global half*)image, at, value);
  } else if (depth == DEPTH_32F) {
    store((global float*)image, at, value);
  } else {
    store((global short*)image, at, value);
  }
}

// Spans of a two-channel image, whose width counts pairs: chroma, or a flow field. In the float16
// of eight pairs, .even is the first channel (U) and .odd the second (V).

INLINE float16 interleave(float8 even, float8 odd) {
  return (float16)(even.s0, odd.s0, even.s1, odd.s1, even.s2, odd.s2, even.s3, odd.s3, even.s4,
                   odd.s4, even.s5, odd.s5, even.s6, odd.s6, even.s7, odd.s7);
}

#define DEFINE_PAIR_ACCESS(T)                                                     \
  OUT_OF_LINE float16 load_pairs_at_edge(global const T* row, int x, int width) { \
    float lanes[2 * SPAN_LENGTH];                                                 \
    for (int i = 0; i < 2 * SPAN_LENGTH; ++i)                                     \
      lanes[i] = read(row, 2 * clamp(x + i / 2, 0, width - 1) + i % 2);           \
    return vload16(0, lanes);                                                     \
  }                                                                               \
  INLINE float16 load_pairs(global const T* image, Span at) {                     \
    global const T* row = image + clamp(at.y, 0, at.height - 1) * 2 * at.width;   \
    if (!LIKELY(is_whole(at))) return load_pairs_at_edge(row, at.x, at.width);    \
    return (float16)(read8(row + 2 * at.x), read8(row + 2 * at.x + SPAN_LENGTH)); \
  }                                                                               \
  INLINE void store_pairs(global T* image, Span at, float16 pairs) {              \
    const Span first = span_at(2 * at.x, at.y, 2 * at.width, at.height);          \
    store(image, first, pairs.lo);                                                \
    store(image, shifted(first, SPAN_LENGTH, 0), pairs.hi);                       \
  }                                                                               \
  INLINE void store_pairs(global T* image, Span at, float8 even, float8 odd) {    \
    store_pairs(image, at, interleave(even, odd));                                \
  }

DEFINE_PAIR_ACCESS(uchar)
DEFINE_PAIR_ACCESS(half)
DEFINE_PAIR_ACCESS(float)
