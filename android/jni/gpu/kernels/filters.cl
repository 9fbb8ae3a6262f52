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

// The builtins know no vector of 32.
INLINE uchar32 min(uchar32 a, uchar32 b) { return a < b ? a : b; }
INLINE uchar32 max(uchar32 a, uchar32 b) { return a < b ? b : a; }

DEFINE_MEDIAN(uchar8)
DEFINE_MEDIAN(uchar32)
DEFINE_MEDIAN(float8)

// The largest whole middle weight whose 8-bit sums, up to 255 * (middle + 2)^2, stay exact in 16
// bits.
#define MAX_EXACT_MIDDLE 14

// dst = src's 3x3 window weighted by (1, middle, 1) in both directions, over (middle + 2)^2, and
// mirrored beyond the edge as by reflect(): the box mean for `middle` 1, the Gaussian for 2.
kernel void kernel_blur3(global const void* src, global void* dst, int depth, float middle,
                         int width, int height) {
  const Span strip = this_strip(width, height);
  if (outside(strip)) return;
  const int whole = (int)middle;
  if (LIKELY(depth == DEPTH_8U && whole == middle && (uint)whole <= MAX_EXACT_MIDDLE &&
             has_border(strip, 1))) {
    const ushort m = whole;
    const float area = (middle + 2.0f) * (middle + 2.0f);
#pragma unroll
    for (int part = 0; part < 2; ++part) {
      const int first = strip.y * width + strip.x + HALF_STRIP * part;
      global const uchar* top_left = (global const uchar*)src + first - width - 1;
      ushort16 column[3];
#pragma unroll
      for (int i = 0; i < 3; ++i) {
        global const uchar* top = top_left + i;
        column[i] = widen16(top) + m * widen16(top + width) + widen16(top + 2 * width);
      }
      const ushort16 sum = column[0] + m * column[1] + column[2];
      global unaligned_uchar16* out = (global unaligned_uchar16*)((global uchar*)dst + first);
      if (whole == 2) {  // the Gaussian's weights sum to 16
        *out = convert_uchar16((sum + (ushort)8) >> (ushort)4);
      } else {
        *out = convert_uchar16(convert_int16(convert_float16(sum) / area + 0.5f));
      }
    }
    return;
  }
  EACH_SPAN_OF(strip, at,
               store(dst, depth, at, window3_mean(load_window3(src, depth, at, true), middle)));
}

// dst = the mean of src's 5x5 window, mirrored beyond the edge as by reflect()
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

// U and V of dst = the means of U and V over src's 3x3 window of pairs, whose edge repeats
kernel void kernel_boxBlurUV3_8u(global const uchar* src, global uchar* dst, int width,
                                 int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  float16 sum = 0.0f;
#pragma unroll
  for (int i = 0; i < 9; ++i) sum += load_pairs(src, shifted(at, i % 3 - 1, i / 3 - 1));
  store_pairs(dst, at, sum / 9.0f);
}

INLINE void median_blur3(global const void* src, global void* dst, int depth, Span at) {
  if (LIKELY(depth == DEPTH_8U && has_window3(at))) {  // bytes compare faster than floats
    uchar8 bytes[9];
#pragma unroll
    for (int i = 0; i < 9; ++i)
      bytes[i] = *(global const unaligned_uchar8*)window3_bytes(src, at, i);
    *(global unaligned_uchar8*)((global uchar*)dst + at.y * at.width + at.x) = median_of_9(bytes);
    return;
  }
  const Window3 window = load_window3(src, depth, at, false);
  store(dst, depth, at, median_of_9(window.at));
}

// dst = the median of src's 3x3 window, whose edge repeats
kernel void kernel_median_blur3(global const void* src, global void* dst, int depth, int width,
                                int height) {
  const Span strip = this_strip(width, height);
  if (outside(strip)) return;
  if (LIKELY(depth == DEPTH_8U && has_border(strip, 1))) {
    uchar32 bytes[9];
#pragma unroll
    for (int i = 0; i < 9; ++i)
      bytes[i] = *(global const unaligned_uchar32*)window3_bytes(src, strip, i);
    *(global unaligned_uchar32*)((global uchar*)dst + strip.y * width + strip.x) =
        median_of_9(bytes);
    return;
  }
  EACH_SPAN_OF(strip, at, median_blur3(src, dst, depth, at));
}

// Each channel of dst = the median of that channel over src's 3x3 window of pairs, whose edge
// repeats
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

// dst = src, raised towards `brightest` as that nears white: mix(src, brightest,
// smooth_ramp(from, to, brightest)).
kernel void kernel_toward_bright_nearby(global const uchar* src, global const uchar* brightest,
                                        float from, float to, global uchar* dst, int width,
                                        int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 nearby = load(brightest, at);
  store(dst, at, mix(load(src, at), nearby, smooth_ramp(from, to, nearby)));
}

// dst = min(a, b)
kernel void kernel_lower_8u(global const uchar* a, global const uchar* b, global uchar* dst,
                            int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  store(dst, at, min(load(a, at), load(b, at)));
}

// dst = the largest value of src's 3x3 window, whose edge repeats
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

INLINE void sobel(global const uchar* src, global short* sobel_x, global short* sobel_y, Span at) {
  const Window3 w = load_window3(src, DEPTH_8U, at, true);
  const float8 falling = w.at[8] - w.at[0], rising = w.at[2] - w.at[6];
  store(sobel_x, at, falling + rising + 2.0f * (w.at[5] - w.at[3]));
  store(sobel_y, at, falling - rising + 2.0f * (w.at[7] - w.at[1]));
}

// sobel_x = the differences src(x + 1) - src(x - 1) of rows y - 1, y and y + 1, weighted (1, 2, 1);
// sobel_y = the differences src(y + 1) - src(y - 1) of columns x - 1, x and x + 1, weighted alike.
// Beyond the edge src is mirrored as by reflect().
kernel void kernel_sobel(global const uchar* src, global short* sobel_x, global short* sobel_y,
                         int width, int height) {
  const Span strip = this_strip(width, height);
  if (outside(strip)) return;
  if (LIKELY(has_border(strip, 1))) {
#pragma unroll
    for (int part = 0; part < 2; ++part) {
      const int first = strip.y * width + strip.x + HALF_STRIP * part;
      short16 w[9];
#pragma unroll
      for (int i = 0; i < 9; ++i)
        w[i] = as_short16(widen16(window3_bytes(src, strip, i) + HALF_STRIP * part));
      const short16 falling = w[8] - w[0], rising = w[2] - w[6];
      *(global unaligned_short16*)(sobel_x + first) = falling + rising + (short)2 * (w[5] - w[3]);
      *(global unaligned_short16*)(sobel_y + first) = falling - rising + (short)2 * (w[7] - w[1]);
    }
    return;
  }
  EACH_SPAN_OF(strip, at, sobel(src, sobel_x, sobel_y, at));
}
