// The transforms of Winograd's F(BLOCK x BLOCK, 3 x 3) for the points 0, 1, -1, (2, -2,) infinity.
// They match the filter's matrix G in buffer_to_image.cl. A work item takes one tile of one channel
// block: (tile, channel block), with the tiles counted row by row through the batch. Transformed,
// its position p lies at (tile, p * channel blocks + channel block).
//
// Each 2-D transform is one of a line, along the rows and then along the columns. It works in place
// on values that lie `step` apart.

#if defined(winograd_transform_2x2) || defined(winograd_inverse_transform_2x2)
#define BLOCK 2
#define TILE 4
#define SIZED(name) name##_2x2

// B' d
INLINE void spread(float4* d, int step) {
  const float4 d0 = d[0], d1 = d[step], d2 = d[2 * step], d3 = d[3 * step];
  d[0] = d0 - d2;
  d[step] = d1 + d2;
  d[2 * step] = d2 - d1;
  d[3 * step] = d1 - d3;
}

// A' m, into the first BLOCK values.
INLINE void gather(float4* m, int step) {
  m[0] += m[step] + m[2 * step];
  m[step] -= m[2 * step] + m[3 * step];
}
#else
#define BLOCK 4
#define TILE 6
#define SIZED(name) name##_4x4

INLINE void spread(float4* d, int step) {
  const float4 d0 = d[0], d1 = d[step], d2 = d[2 * step];
  const float4 d3 = d[3 * step], d4 = d[4 * step], d5 = d[5 * step];
  d[0] = 4.f * d0 - 5.f * d2 + d4;
  d[step] = (d4 - 4.f * d2) + (d3 - 4.f * d1);
  d[2 * step] = (d4 - 4.f * d2) - (d3 - 4.f * d1);
  d[3 * step] = (d4 - d2) + 2.f * (d3 - d1);
  d[4 * step] = (d4 - d2) - 2.f * (d3 - d1);
  d[5 * step] = 4.f * d1 - 5.f * d3 + d5;
}

INLINE void gather(float4* m, int step) {
  const float4 even1 = m[step] + m[2 * step], odd1 = m[step] - m[2 * step];
  const float4 even2 = m[3 * step] + m[4 * step], odd2 = m[3 * step] - m[4 * step];
  m[0] += even1 + even2;
  m[step] = odd1 + 2.f * odd2;
  m[2 * step] = even1 + 4.f * even2;
  m[3 * step] = odd1 + 8.f * odd2 + m[5 * step];
}
#endif

// The output pixel at which a tile's block starts, as (x, y).
INLINE int2 block_corner(int tile, int tiles_per_entry, int tiles_per_row) {
  return BLOCK * (int2)(tile % tiles_per_row, tile % tiles_per_entry / tiles_per_row);
}

// B' d B of each input tile d, with zeros around the input.
#if defined(winograd_transform_2x2) || defined(winograd_transform_4x4)
kernel void SIZED(winograd_transform)(IMAGE_KERNEL_2D, read_only image2d_t input,
                                      write_only image2d_t output, int in_height, int in_width,
                                      int in_channels, int tiles_per_entry, int tiles_per_row,
                                      int pad_top, int pad_left) {
  if (SURPLUS_2D) return;
  const int tile = get_global_id(0);
  const int block = get_global_id(1);
  const int first_row = tile / tiles_per_entry * in_height;
  const int2 corner =
      block_corner(tile, tiles_per_entry, tiles_per_row) - (int2)(pad_left, pad_top);

  float4 d[TILE * TILE];
  for (int p = 0; p < TILE * TILE; ++p) {
    const int in_x = within(block * in_width, corner.x + p % TILE, in_width);
    const int in_row = within(first_row, corner.y + p / TILE, in_height);
    d[p] = first_lanes(read_pixel(input, in_x, in_row), in_channels - 4 * block, 0.f);
  }
  for (int y = 0; y < TILE; ++y) spread(d + y * TILE, 1);
  for (int x = 0; x < TILE; ++x) spread(d + x, TILE);
  for (int p = 0; p < TILE * TILE; ++p) WRITE_PIXEL(output, tile, p * global_size1 + block, d[p]);
}

// activate(A' m A + bias) of each tile of products m, as far as the output reaches.
#else
kernel void SIZED(winograd_inverse_transform)(IMAGE_KERNEL_2D, read_only image2d_t input,
                                              IF_BIAS(read_only image2d_t bias)
                                                  write_only image2d_t output,
                                              int out_height, int out_width, int tiles_per_entry,
                                              int tiles_per_row, float max_limit,
                                              float activation_coefficient) {
  if (SURPLUS_2D) return;
  const int tile = get_global_id(0);
  const int block = get_global_id(1);
  const int first_row = tile / tiles_per_entry * out_height;
  const int2 corner = block_corner(tile, tiles_per_entry, tiles_per_row);

  float4 m[TILE * TILE];
  for (int p = 0; p < TILE * TILE; ++p) m[p] = read_pixel(input, tile, p * global_size1 + block);
  for (int x = 0; x < TILE; ++x) gather(m + x, TILE);
  for (int y = 0; y < min(BLOCK, out_height - corner.y); ++y) {
    gather(m + y * TILE, 1);
    START_SUMS(sums, BLOCK, block);
    for (int x = 0; x < BLOCK; ++x) sums[x] += m[y * TILE + x];
    WRITE_SUMS(sums, BLOCK, block, corner.x, 1, first_row + corner.y + y);
  }
}
#endif
