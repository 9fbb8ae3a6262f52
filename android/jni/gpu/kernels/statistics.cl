// Sums over an image, one work item for each row. The host adds the rows up.

// The span with 0 in the lanes beyond the image.
INLINE float8 load_or_zero(global const void* image, int depth, Span at) {
  return at.x + LANES < at.width ? load(image, depth, at) : 0.0f;
}

// A row's pixels below 0, its pixels above 255 and their total overshoot, summed by lane.
typedef struct {
  float8 below, above, overshoot;
} Exceeds;

// Adds a span to `sums`: all its pixels below 0, and above 255 only those that `counted` keeps.
INLINE void add_exceeds(Exceeds* sums, float8 value, float8 counted) {
  const float8 over = counted != 0.0f ? fmax(value - 255.0f, 0.0f) : 0.0f;
  sums->below += value < 0.0f ? (float8)(1.0f) : 0.0f;
  sums->above += over > 0.0f ? (float8)(1.0f) : 0.0f;
  sums->overshoot += over;
}

INLINE void store_exceeds(Exceeds sums, int y, global float* out) {
  vstore3(
      (float3)(sum_of_lanes(sums.below), sum_of_lanes(sums.above), sum_of_lanes(sums.overshoot)), y,
      out);
}

// sums[y] = (pixels below 0, pixels above 255, their total overshoot)
kernel void kernel_calc_exceeds(global const void* image, int depth, global float* sums, int width,
                                int height) {
  if (outside(height, 1)) return;
  const int y = get_global_id(0);
  Exceeds row = {(float8)(0.0f), (float8)(0.0f), (float8)(0.0f)};
  for (int x = 0; x < width; x += SPAN_LENGTH) {
    add_exceeds(&row, load_or_zero(image, depth, span_at(x, y, width, height)), (float8)(1.0f));
  }
  store_exceeds(row, y, sums);
}

// sums[y] as kernel_calc_exceeds gives them, with the overshoot only of the pixels where `skip`
// is 0; all pixels count below 0.
kernel void kernel_calc_exceeds_unskipped(global const void* image, int depth,
                                          global const uchar* skip, global float* sums, int width,
                                          int height) {
  if (outside(height, 1)) return;
  const int y = get_global_id(0);
  Exceeds row = {(float8)(0.0f), (float8)(0.0f), (float8)(0.0f)};
  for (int x = 0; x < width; x += SPAN_LENGTH) {
    const Span at = span_at(x, y, width, height);
    const float8 counted = load_or_zero(skip, DEPTH_8U, at) == 0.0f ? (float8)(1.0f) : 0.0f;
    add_exceeds(&row, load_or_zero(image, depth, at), counted);
  }
  store_exceeds(row, y, sums);
}

// sums[y] = (the sum of the values, the sum of their squares)
kernel void kernel_calc_img_sum(global const void* image, int depth, global float* sums, int width,
                                int height) {
  if (outside(height, 1)) return;
  const int y = get_global_id(0);
  float8 values = 0.0f, squares = 0.0f;
  for (int x = 0; x < width; x += SPAN_LENGTH) {
    const float8 value = load_or_zero(image, depth, span_at(x, y, width, height));
    values += value;
    squares += value * value;
  }
  vstore2((float2)(sum_of_lanes(values), sum_of_lanes(squares)), y, sums);
}
