// The two samples of an axis between which a coordinate lies, each kept inside the source.
typedef struct {
  int lower, upper;
  float frac;  // the weight of `upper`
} LinearTap;

INLINE LinearTap linear_tap(float at, int size) {
  return (LinearTap){clamp((int)floor(at), 0, size - 1), clamp((int)ceil(at), 0, size - 1),
                     at - floor(at)};
}

INLINE float4 sample_row(read_only image2d_t input, int first_x, LinearTap tap, int row) {
  return mix(read_pixel(input, first_x + tap.lower, row),
             read_pixel(input, first_x + tap.upper, row), tap.frac);
}

kernel void resize_bilinear_nocache(RESIZE_PARAMS) {
  if (SURPLUS_3D) return;
  const int block = get_global_id(0);
  const int x = get_global_id(1);
  const int row = get_global_id(2);
  const int out_width = global_size1;
  const int first_row = row / out_height * in_height;

  const LinearTap across = linear_tap(source_coordinate(x, out_width, width_scale), in_width);
  const LinearTap down =
      linear_tap(source_coordinate(row % out_height, out_height, height_scale), in_height);
  const float4 above = sample_row(input, block * in_width, across, first_row + down.lower);
  const float4 below = sample_row(input, block * in_width, across, first_row + down.upper);
  WRITE_PIXEL(output, block * out_width + x, row, mix(above, below, down.frac));
}
