// Small neighbourhood filters.

// The spans around one span, row by row.
typedef struct {
  float8 at[9];
} Window3;

// Whether the whole window lies inside the image.
INLINE bool has_window3(Span at) {
  return at.x > 0 && at.x + SPAN_LENGTH < at.width && at.y > 0 && at.y + 1 < at.height;
}

// Where span i of such a window starts in an 8-bit image.
INLINE global const uchar* window3_bytes(global const void* src, Span at, int i) {
  return (global const uchar*)src + (at.y + i / 3 - 1) * at.width + at.x + i % 3 - 1;
}

INLINE Window3 load_window3(global const void* src, int depth, Span at, bool reflected) {
  Window3 window;
  if (LIKELY(depth == DEPTH_8U && has_window3(at))) {
#pragma unroll
    for (int i = 0; i < 9; ++i) window.at[i] = read8(window3_bytes(src, at, i));
    return window;
  }
#pragma unroll
  for (int i = 0; i < 9; ++i) {
    const Span near = shifted(at, i % 3 - 1, i / 3 - 1);
    window.at[i] = reflected ? load_reflected(src, depth, near) : load(src, depth, near);
  }
  return window;
}

// The window weighted by (1, middle, 1) in both directions.
INLINE float8 window3_mean(Window3 w, float middle) {
  const float8 corners = w.at[0] + w.at[2] + w.at[6] + w.at[8];
  const float8 sides = w.at[1] + w.at[3] + w.at[5] + w.at[7];
  return (corners + middle * (sides + middle * w.at[4])) / ((middle + 2.0f) * (middle + 2.0f));
}

// The median of nine vectors. With each row sorted, it is the median of the largest low, the median
// middle and the smallest high.
#define DEFINE_MEDIAN(V)                                                                       \
  INLINE V median_of_3(V a, V b, V c) { return max(min(a, b), min(max(a, b), c)); }            \
  INLINE V lowest_of_3(const V* v) { return min(min(v[0], v[1]), v[2]); }                      \
  INLINE V highest_of_3(const V* v) { return max(max(v[0], v[1]), v[2]); }                     \
  INLINE V median_of_9(const V* v) {                                                           \
    const V low = max(max(lowest_of_3(v), lowest_of_3(v + 3)), lowest_of_3(v + 6));            \
    const V high = min(min(highest_of_3(v), highest_of_3(v + 3)), highest_of_3(v + 6));        \
    const V middle = median_of_3(median_of_3(v[0], v[1], v[2]), median_of_3(v[3], v[4], v[5]), \
                                 median_of_3(v[6], v[7], v[8]));                               \
    return median_of_3(low, middle, high);                                                     \
  }

DEFINE_MEDIAN(uchar8)
DEFINE_MEDIAN(float8)

// The box mean for `middle` 1, the Gaussian for 2.
kernel void kernel_blur3(global const void* src, global void* dst, int depth, float middle,
                         int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  store(dst, depth, at, window3_mean(load_window3(src, depth, at, true), middle));
}

kernel void kernel_boxBlur5_8u(global const uchar* src, global uchar* dst, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  float8 sum = 0.0f;
  for (int dy = -2; dy <= 2; ++dy) {
#pragma unroll
    for (int dx = -2; dx <= 2; ++dx) sum += load_reflected(src, shifted(at, dx, dy));
  }
  store(dst, at, sum / 25.0f);
}

kernel void kernel_boxBlurUV3_8u(global const uchar* src, global uchar* dst, int width,
                                 int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  float16 sum = 0.0f;
#pragma unroll
  for (int i = 0; i < 9; ++i) sum += load_pairs(src, shifted(at, i % 3 - 1, i / 3 - 1));
  store_pairs(dst, at, sum / 9.0f);
}

kernel void kernel_median_blur3(global const void* src, global void* dst, int depth, int width,
                                int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  if (LIKELY(depth == DEPTH_8U && has_window3(at))) {  // bytes compare faster than floats
    uchar8 bytes[9];
#pragma unroll
    for (int i = 0; i < 9; ++i)
      bytes[i] = *(global const unaligned_uchar8*)window3_bytes(src, at, i);
    *(global unaligned_uchar8*)((global uchar*)dst + at.y * width + at.x) = median_of_9(bytes);
    return;
  }
  const Window3 window = load_window3(src, depth, at, false);
  store(dst, depth, at, median_of_9(window.at));
}

kernel void kernel_median_blur3_32fC2(global const float* src, global float* dst, int width,
                                      int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  Window3 first_half, second_half;
#pragma unroll
  for (int i = 0; i < 9; ++i) {
    const float16 pairs = load_pairs(src, shifted(at, i % 3 - 1, i / 3 - 1));
    first_half.at[i] = pairs.lo;
    second_half.at[i] = pairs.hi;
  }
  store_pairs(dst, at, (float16)(median_of_9(first_half.at), median_of_9(second_half.at)));
}

kernel void kernel_max_filter3(global const void* src, global void* dst, int depth, int width,
                               int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const Window3 window = load_window3(src, depth, at, false);
  float8 largest = window.at[0];
#pragma unroll
  for (int i = 1; i < 9; ++i) largest = max(largest, window.at[i]);
  store(dst, depth, at, largest);
}

kernel void kernel_sobel(global const uchar* src, global short* sobel_x, global short* sobel_y,
                         int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const Window3 w = load_window3(src, DEPTH_8U, at, true);
  const float8 falling = w.at[8] - w.at[0], rising = w.at[2] - w.at[6];
  store(sobel_x, at, falling + rising + 2.0f * (w.at[5] - w.at[3]));
  store(sobel_y, at, falling - rising + 2.0f * (w.at[7] - w.at[1]));
}
