// Cubic convolution over 4 x 4 samples. Positions between two samples are rounded to TABLE_SIZE
// steps, as in the CPU's table of weights. With CT_MODE 1 the kernel is softer and leaves out
// samples beyond the edge; otherwise the edge repeats.

#define CUBIC_A (CT_MODE == 1 ? -0.5f : -0.75f)

// The kernel at a distance from 0 to 1, and from 1 to 2.
INLINE float near_weight(float d) { return ((CUBIC_A + 2) * d - (CUBIC_A + 3)) * d * d + 1; }
INLINE float far_weight(float d) { return CUBIC_A * (((d - 5) * d + 8) * d - 4); }

typedef struct {
  int4 indices;
  float4 weights;
} CubicTaps;

INLINE CubicTaps cubic_taps(float at, int size) {
  const float frac = rint((at - floor(at)) * TABLE_SIZE) / TABLE_SIZE;
  const int4 wanted = (int)floor(at) + (int4)(-1, 0, 1, 2);
  const int4 indices = clamp(wanted, (int4)0, (int4)(size - 1));
  float4 weights = (float4)(far_weight(1 + frac), near_weight(frac), near_weight(1 - frac),
                            far_weight(2 - frac));
#if CT_MODE == 1
  weights = select((float4)0.f, weights, indices == wanted);
  if (fabs(sum_of_lanes(weights)) >= 1000 * FLT_MIN) weights /= sum_of_lanes(weights);
#endif
  return (CubicTaps){indices, weights};
}

INLINE float4 sample_row(read_only image2d_t input, int first_x, CubicTaps taps, int row) {
  return taps.weights.x * read_pixel(input, first_x + taps.indices.x, row) +
         taps.weights.y * read_pixel(input, first_x + taps.indices.y, row) +
         taps.weights.z * read_pixel(input, first_x + taps.indices.z, row) +
         taps.weights.w * read_pixel(input, first_x + taps.indices.w, row);
}

kernel void resize_bicubic_nocache(RESIZE_PARAMS) {
  if (SURPLUS_3D) return;
  const int block = get_global_id(0);
  const int x = get_global_id(1);
  const int row = get_global_id(2);
  const int out_width = global_size1;

  const CubicTaps across = cubic_taps(source_coordinate(x, out_width, width_scale), in_width);
  const CubicTaps down =
      cubic_taps(source_coordinate(row % out_height, out_height, height_scale), in_height);
  const int4 rows = row / out_height * in_height + down.indices;
  const float4 result = down.weights.x * sample_row(input, block * in_width, across, rows.x) +
                        down.weights.y * sample_row(input, block * in_width, across, rows.y) +
                        down.weights.z * sample_row(input, block * in_width, across, rows.z) +
                        down.weights.w * sample_row(input, block * in_width, across, rows.w);
  WRITE_PIXEL(output, block * out_width + x, row, result);
}
