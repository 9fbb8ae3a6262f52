// The source sample that output sample `index` copies. With CT_MODE 1 its centre counts.
INLINE int nearest_index(int index, float scale, int size) {
  const float at = scale * (index + (CT_MODE == 1 ? 0.5f : 0.f));
#if defined(ALIGN_CORNERS)
  const float nearest = round(at);
#elif NEAREST_MODE == 1
  const float nearest = ceil(at - 0.5f);  // a half goes down
#else
  const float nearest = floor(at);
#endif
  return clamp(convert_int_sat(nearest), 0, size - 1);
}

kernel void resize_nearest_neighbor_nocache(RESIZE_PARAMS) {
  if (SURPLUS_3D) return;
  const int block = get_global_id(0);
  const int x = get_global_id(1);
  const int row = get_global_id(2);

  const int in_x = nearest_index(x, width_scale, in_width);
  const int in_y = nearest_index(row % out_height, height_scale, in_height);
  WRITE_PIXEL(output, block * global_size1 + x, row,
              read_pixel(input, block * in_width + in_x, row / out_height * in_height + in_y));
}
