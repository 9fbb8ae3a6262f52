// Small neighbourhood filters.

// The spans around one span, row by row.
typedef struct {
  float8 at[9];
} Window3;

INLINE Window3 load_window3(global const void* src, int depth, Span at, bool reflected) {
  Window3 window;
  const bool inside = at.x > 0 && at.x + SPAN_LENGTH < at.width && at.y > 0 && at.y + 1 < at.height;
  if (LIKELY(inside && depth == DEPTH_8U)) {
    global const uchar* centre = (global const uchar*)src + at.y * at.width + at.x;
#pragma unroll
    for (int i = 0; i < 9; ++i) window.at[i] = read8(centre + (i / 3 - 1) * at.width + i % 3 - 1);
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

// fmin() and fmax() without their care for NaNs, which would triple a median's work.
INLINE float8 lower(float8 a, float8 b) { return a < b ? a : b; }
INLINE float8 higher(float8 a, float8 b) { return a > b ? a : b; }

INLINE float8 median_of_3(float8 a, float8 b, float8 c) {
  return higher(lower(a, b), lower(higher(a, b), c));
}

// With each row sorted, the median lies between the largest low, the middle middle and the
// smallest high.
INLINE float8 window3_median(Window3 w) {
  float8 low[3], middle[3], high[3];
#pragma unroll
  for (int row = 0; row < 3; ++row) {
    const float8 a = w.at[3 * row], b = w.at[3 * row + 1], c = w.at[3 * row + 2];
    low[row] = lower(lower(a, b), c);
    middle[row] = median_of_3(a, b, c);
    high[row] = higher(higher(a, b), c);
  }
  return median_of_3(higher(higher(low[0], low[1]), low[2]),
                     median_of_3(middle[0], middle[1], middle[2]),
                     lower(lower(high[0], high[1]), high[2]));
}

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
  store(dst, depth, at, window3_median(load_window3(src, depth, at, false)));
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
  store_pairs(dst, at, (float16)(window3_median(first_half), window3_median(second_half)));
}

kernel void kernel_max_filter3(global const void* src, global void* dst, int depth, int width,
                               int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const Window3 window = load_window3(src, depth, at, false);
  float8 largest = window.at[0];
#pragma unroll
  for (int i = 1; i < 9; ++i) largest = higher(largest, window.at[i]);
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
