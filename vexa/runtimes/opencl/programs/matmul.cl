// A stack of matrix products: c[p] (rows x columns) = a[p] (rows x depth) * b[p] (depth x columns).
// The lanes of `a` run along its rows, and those of `b` and `c` down their columns. A work item
// makes a block of 4 x 4: (column / 4, p * row blocks + row block).
kernel void matmul(IMAGE_KERNEL_2D, read_only image2d_t a, read_only image2d_t b,
                   write_only image2d_t c, int rows, int columns, int depth) {
  if (SURPLUS_2D) return;
  const int column = 4 * get_global_id(0);
  const int c_y = get_global_id(1);
  const int p = c_y / round_up_div4(rows);
  const int row = 4 * (c_y % round_up_div4(rows));
  const int depth_blocks = round_up_div4(depth);

  // What is read beyond the last column only reaches sums that are not written.
  float4 sums[4] = {0.f, 0.f, 0.f, 0.f};
  for (int k = 0; k < depth_blocks; ++k) {
    float4 a_rows[4];
#pragma unroll
    for (int i = 0; i < 4; ++i) a_rows[i] = read_pixel(a, k, within(p * rows, row + i, rows));
#pragma unroll
    for (int i = 0; i < 4; ++i) {
      const float4 b_column = read_pixel(b, column + i, p * depth_blocks + k);
      sums[i] += (float4)(dot(a_rows[0], b_column), dot(a_rows[1], b_column),
                          dot(a_rows[2], b_column), dot(a_rows[3], b_column));
    }
  }
#pragma unroll
  for (int i = 0; i < 4; ++i) {
    if (column + i < columns) WRITE_PIXEL(c, column + i, c_y, sums[i]);
  }
}
