// What every kernel builds on. The program is this file, pixels.h, sampling.h, color.h, any other
// header of this folder and then all .cl files: names are shared, and nothing is #included.
//
// A work item makes one Span: eight adjacent pixels of a row, held in a float8.
//
//   kernel void kernel_fade(global const uchar* src, global const half* gain, global uchar* dst,
//                           int width, int height) {
//     const Span at = this_span(width, height);
//     if (outside(at)) return;
//     store(dst, at, load(src, at) * load(gain, at));
//   }
//
//   launch("kernel_fade", spans(dst), src, gain, dst, dst.dims());
//
// Loads repeat the image's edge and stores skip what lies beyond it, so one kernel serves every
// width. Vectors read like scalars: `a < b ? a : b`, mix, clamp, fabs and exp all work by lane.
//
// Where OpenCL runs on CPU cores, spans are five to ten times as fast as one pixel a work item, and
// strips up to twice as fast again: sums of bytes in 16-bit lanes, one edge test and one pack of
// the results for 32 pixels.
// Also slow there, and best kept off full-size images: vload_half and vstore_half of one value
// (use read and write), vload8 and vstore8, shuffle, convert_*_sat and _rte, pow (use exp2 and
// log2), and above all image2d_t (use sample_map on a buffer). No loop is unrolled there without
// `#pragma unroll`, which needs literal bounds: a helper's parameter will not do.

#define INLINE static inline __attribute__((always_inline, overloadable))
// For the rare path at an image's edge, which would otherwise be copied into every load.
#define OUT_OF_LINE static __attribute__((noinline, overloadable))
#define LIKELY(condition) __builtin_expect(condition, 1)

// Sixteen-lane vectors are the pairs of a span. On an x86 core without 512-bit registers, clang
// notes at every call that takes or gives one that it goes through memory, as the calling
// convention of such cores requires. The program is compiled for one core and linked as a whole,
// so both sides of every call agree, and the note says nothing about this code.
#if defined(__clang__) && defined(__x86_64__)
#pragma clang diagnostic ignored "-Wpsabi"
#endif

#define SPAN_LENGTH 8
#define LANES ((int8)(0, 1, 2, 3, 4, 5, 6, 7))

// Added to a sum of weights before dividing by it.
#define WEIGHT_EPSILON 1e-6f

// Pixels x to x + 7 of row y in an image of width by height pixels.
typedef struct {
  int x, y, width, height;
} Span;

INLINE Span span_at(int x, int y, int width, int height) {
  const Span at = {x, y, width, height};
  return at;
}

// This work item's span in a launch over spans().
INLINE Span this_span(int width, int height) {
  return span_at(get_global_id(0) * SPAN_LENGTH, get_global_id(1), width, height);
}

// The kernels that a capture runs most take a strip of four spans instead, launched over strips()
// or strip_pairs(). Inside the image they work on whole vectors, on bytes in whole numbers where
// the arithmetic allows, and test the edges once; at the edges they go span by span.
#define STRIP_LENGTH 32
#define SPANS_A_STRIP (STRIP_LENGTH / SPAN_LENGTH)
// Sums of bytes in 16-bit lanes take a strip in two halves, a vector of sixteen each.
#define HALF_STRIP (STRIP_LENGTH / 2)

INLINE Span this_strip(int width, int height) {
  return span_at(get_global_id(0) * STRIP_LENGTH, get_global_id(1), width, height);
}

// The first of the two strips above each other that a work item of a launch over strip_pairs()
// makes.
INLINE Span this_strip_pair(int width, int height) {
  return span_at(get_global_id(0) * STRIP_LENGTH, 2 * get_global_id(1), width, height);
}

// Whether a strip lies inside its row.
INLINE bool is_whole_strip(Span strip) { return strip.x + STRIP_LENGTH <= strip.width; }

// Whether a strip and the `radius` pixels around it lie inside the image.
INLINE bool has_border(Span strip, int radius) {
  return strip.x >= radius && strip.x + STRIP_LENGTH + radius <= strip.width && strip.y >= radius &&
         strip.y + radius < strip.height;
}

// Where OpenCL runs on x86 cores, a few byte shuffles and packs are one instruction that the
// portable form takes many for. A phone's GPU takes the portable form, which gives the same bytes;
// building with QOHDR_PORTABLE_KERNELS defined takes it here too, so that it is tested.
#if defined(__AVX2__) && !defined(QOHDR_PORTABLE_KERNELS)
#define X86_SHUFFLES 1
#else
#define X86_SHUFFLES 0
#endif

// The grid is padded to whole work groups, so every kernel starts by leaving if it is outside.
INLINE bool outside(Span at) { return at.x >= at.width || at.y >= at.height; }

// The same for a launch over pixels() or tasks().
INLINE bool outside(int width, int height) {
  return (int)get_global_id(0) >= width || (int)get_global_id(1) >= height;
}

INLINE Span shifted(Span at, int dx, int dy) {
  return span_at(at.x + dx, at.y + dy, at.width, at.height);
}

// At the edges a strip goes span by span: the statement runs for each of its spans that starts
// inside the image, which it calls `at`.
#define EACH_SPAN_OF(strip, at, ...)                        \
  for (int span_ = 0; span_ < SPANS_A_STRIP; ++span_) {     \
    const Span at = shifted(strip, span_ * SPAN_LENGTH, 0); \
    if (outside(at)) break;                                 \
    __VA_ARGS__;                                            \
  }

// The column of each lane.
INLINE float8 columns(Span at) { return convert_float8(at.x + LANES); }

// Whether all eight columns exist.
INLINE bool is_whole(Span at) { return (uint)at.x < (uint)max(at.width - (SPAN_LENGTH - 1), 0); }

// Mirrors an index into [0, size) without repeating the edge: -1 becomes 1.
INLINE int reflect(int i, int size) {
  i = i < 0 ? -i : i;
  return i < size ? i : min((int)abs(2 * size - 2 - i), size - 1);
}
