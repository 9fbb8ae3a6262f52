// out(n, o) = activate(bias(o) + the sum over y, x and c of weight(o, c, y, x) * in(n, y, x, c)).
//
// The grid is (lane, slice, output pixel). Each sum is cut into slices, which take the input's
// pixels in turn. A work group holds all lanes and slices of its output pixels, and has one float
// of `partial_sums` for each work item.
kernel void fully_connected_width(IMAGE_KERNEL_3D, read_only image2d_t input,
                                  read_only image2d_t weight,
                                  IF_BIAS(read_only image2d_t bias) write_only image2d_t output,
                                  local float* partial_sums, int in_height, int in_width,
                                  int in_blocks, int units, float max_limit,
                                  float activation_coefficient) {
  const int out_lane = get_global_id(0);
  const int slice = get_global_id(1);
  const int slices = global_size1;
  const int block = (int)get_global_id(2) % round_up_div4(units);
  const int entry = (int)get_global_id(2) / round_up_div4(units);
  const int unit = 4 * block + out_lane;
  const bool is_surplus = SURPLUS_3D;

  float4 products = 0.f;
  if (!is_surplus && unit < units) {
    for (int k = slice; k < in_height * in_width * in_blocks; k += slices) {
      const int position = k / in_blocks;
      const int in_x = k % in_blocks * in_width + position % in_width;
      const int in_row = entry * in_height + position / in_width;
      products += read_pixel(input, in_x, in_row) * read_pixel(weight, k, unit);
    }
  }
  local float* pixel_sums = partial_sums + get_local_id(2) * slices * 4;
  pixel_sums[4 * slice + out_lane] = sum_of_lanes(products);
  barrier(CLK_LOCAL_MEM_FENCE);

  if (!is_surplus && slice == 0 && out_lane == 0) {
    float4 sum = BIAS_OR_ZERO(read_pixel(bias, block, 0));
    for (int i = 0; i < slices; ++i) sum += vload4(i, pixel_sums);
    WRITE_PIXEL(output, block, entry, activate(sum, max_limit, activation_coefficient));
  }
}
