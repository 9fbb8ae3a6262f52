// One pass of a reduction, which shrinks the reduced axes 16 times. The pass that shrinks them to
// one is the last. Until then a mean is a sum.
#define MEAN 0
#define MINIMUM 1
#define MAXIMUM 2
#define PRODUCT 3

#define TILE 16

#if REDUCE_TYPE == MINIMUM
#define NEUTRAL FLT_MAX
#define COMBINE(a, b) fmin(a, b)
#elif REDUCE_TYPE == MAXIMUM
#define NEUTRAL (-FLT_MAX)
#define COMBINE(a, b) fmax(a, b)
#elif REDUCE_TYPE == PRODUCT
#define NEUTRAL 1.f
#define COMBINE(a, b) ((a) * (b))
#else
#define NEUTRAL 0.f
#define COMBINE(a, b) ((a) + (b))
#endif

INLINE float4 finished(float4 result, int count) {
  return REDUCE_TYPE == MEAN ? result / count : result;
}

// Over height and width. A work item reduces a tile of 16 x 16 pixels to one:
// (x, y, batch entry * channel blocks + channel block). `count` is the first pass's area.
kernel void reduce_hw(IMAGE_KERNEL_3D, read_only image2d_t input, int in_height, int in_width,
                      int channels, int count, write_only image2d_t output) {
  if (SURPLUS_3D) return;
  const int out_x = get_global_id(0), out_width = global_size0;
  const int out_y = get_global_id(1), out_height = global_size1;
  const int block = get_global_id(2) % round_up_div4(channels);
  const int entry = get_global_id(2) / round_up_div4(channels);

  float4 result = NEUTRAL;
  for (int y = TILE * out_y; y < min(TILE * (out_y + 1), in_height); ++y) {
    for (int x = TILE * out_x; x < min(TILE * (out_x + 1), in_width); ++x) {
      result = COMBINE(result, read_pixel(input, block * in_width + x, entry * in_height + y));
    }
  }
  if (out_width == 1 && out_height == 1) result = finished(result, count);
  WRITE_PIXEL(output, block * out_width + out_x, entry * out_height + out_y,
              first_lanes(result, channels - 4 * block, 0.f));
}

// Over the channels. A work item reduces 16 channel blocks to one, lane by lane, and in the last
// pass the lanes too: (channel block, x, row). `count` is the first pass's channel count.
kernel void reduce_c(IMAGE_KERNEL_3D, read_only image2d_t input, int in_channels, int count,
                     write_only image2d_t output) {
  if (SURPLUS_3D) return;
  const int out_block = get_global_id(0), out_blocks = global_size0;
  const int x = get_global_id(1), width = global_size1;
  const int row = get_global_id(2);

  float4 result = NEUTRAL;
  const int end = min(TILE * (out_block + 1), round_up_div4(in_channels));
  for (int block = TILE * out_block; block < end; ++block) {
    const float4 pixel = read_pixel(input, block * width + x, row);
    result = COMBINE(result, first_lanes(pixel, in_channels - 4 * block, NEUTRAL));
  }
  if (out_blocks == 1) {
    const float2 halves = COMBINE(result.lo, result.hi);
    result = finished((float4)(COMBINE(halves.x, halves.y), 0.f, 0.f, 0.f), count);
  }
  WRITE_PIXEL(output, out_block * width + x, row, result);
}

// Over any of batch, height and width: a work item reduces a tile of up to tile_n entries,
// tile_h rows and tile_w columns to one pixel, (x, y, batch entry * channel blocks + channel
// block). A tile is 16 along a reduced axis and 1 along a kept one. `divisor` divides a mean in
// the last pass, and is 1 before it.
#ifdef reduce_nhw
kernel void reduce_nhw(IMAGE_KERNEL_3D, read_only image2d_t input, int in_batch, int in_height,
                       int in_width, int channels, int tile_n, int tile_h, int tile_w, int divisor,
                       write_only image2d_t output) {
  if (SURPLUS_3D) return;
  const int out_x = get_global_id(0), out_width = global_size0;
  const int out_y = get_global_id(1), out_height = global_size1;
  const int block = get_global_id(2) % round_up_div4(channels);
  const int out_entry = get_global_id(2) / round_up_div4(channels);

  float4 result = NEUTRAL;
  for (int n = tile_n * out_entry; n < min(tile_n * (out_entry + 1), in_batch); ++n) {
    for (int y = tile_h * out_y; y < min(tile_h * (out_y + 1), in_height); ++y) {
      for (int x = tile_w * out_x; x < min(tile_w * (out_x + 1), in_width); ++x) {
        result = COMBINE(result, read_pixel(input, block * in_width + x, n * in_height + y));
      }
    }
  }
  WRITE_PIXEL(output, block * out_width + out_x, out_entry * out_height + out_y,
              first_lanes(finished(result, divisor), channels - 4 * block, 0.f));
}
#endif
