// Warps by a flow with one vector per tile:
//   dst(p) = src(p + offset + flow(p) * patch_size / 8)
// The flow has its nodes at the tiles' centres and is bilinear between them. The source is sampled
// bilinearly. Beyond either, the edge repeats.

// The displacements of a span's pixels, in pixels. A span lies between three columns of nodes.
INLINE Positions tile_flow(global const float2* flow, int tile, int tiles_x, int tiles_y, Span at) {
  const float per_pixel = 1.0f / tile;
  const float8 x = clamp((columns(at) + 0.5f) * per_pixel - 0.5f, 0.0f, tiles_x - 1.0f);
  const float y = clamp((at.y + 0.5f) * per_pixel - 0.5f, 0.0f, tiles_y - 1.0f);
  const int left = (int)x.s0, top = (int)y;
  global const float2* above = flow + top * tiles_x;
  global const float2* below = flow + min(top + 1, tiles_y - 1) * tiles_x;
  float2 node[3];
#pragma unroll
  for (int i = 0; i < 3; ++i) {
    const int column = min(left + i, tiles_x - 1);
    node[i] = (above[column] + (below[column] - above[column]) * (y - top)) * (tile / 8.0f);
  }
  const float8 first = clamp(x - left, 0.0f, 1.0f), second = x - left - first;
  const float2 rise = node[1] - node[0], next_rise = node[2] - node[1];
  const Positions shift = {node[0].x + first * rise.x + second * next_rise.x,
                           node[0].y + first * rise.y + second * next_rise.y};
  return shift;
}

// Nearly always, a span's displacements lie between the same two whole numbers, and its pixels can
// be read as spans. They change linearly within each half of it, so four lanes tell.
INLINE bool within_one_pixel(float8 shift, int* whole) {
  const float least = min(min(shift.s0, shift.s3), min(shift.s4, shift.s7));
  const float most = max(max(shift.s0, shift.s3), max(shift.s4, shift.s7));
  const float limit = 1 << 20;
  if (!(least > -limit && most < limit)) return false;
  *whole = (int)least - (least < (int)least);
  return most <= *whole + 1;
}

OUT_OF_LINE float8 remap_scattered(global const uchar* y, Span from, Positions shift) {
  return sample(y, from.width, from.height, columns(from) + shift.x, from.y + shift.y);
}

OUT_OF_LINE float16 remap_scattered_pairs(global const uchar* uv, Span from, Positions shift) {
  const Positions source = {columns(from) + shift.x, from.y + shift.y};
  return sample_chroma(uv, from.width, from.height, source);
}

// Where a destination span reads the source. Nearly always its pixels can be read as the four
// spans around `whole`, and mixed by what remains of their displacements; else they are sampled one
// by one.
typedef struct {
  Positions shift;  // each pixel's displacement, in pixels
  Span from;        // the source's span at the destination's place
  bool as_spans;
  Span whole;           // `from`, moved by the whole part of the displacements
  float8 across, down;  // what remains of them
} RemapSource;

INLINE RemapSource remap_source(global const float2* flow, int patch_size, int tiles_x, int tiles_y,
                                Span at, Span from) {
  RemapSource source;
  source.shift = tile_flow(flow, patch_size, tiles_x, tiles_y, at);
  source.from = from;
  int dx, dy;
  source.as_spans = within_one_pixel(source.shift.x, &dx) && within_one_pixel(source.shift.y, &dy);
  if (source.as_spans) {
    source.whole = shifted(from, dx, dy);
    source.across = source.shift.x - dx;
    source.down = source.shift.y - dy;
  }
  return source;
}

kernel void kernel_remap_y_crop(global const uchar* src, global uchar* dst,
                                global const float2* flow, int patch_size, int tile_num_x,
                                int tile_num_y, int src_width, int src_height, int dst_width,
                                int dst_height, int offset_x, int offset_y) {
  const Span at = this_span(dst_width, dst_height);
  if (outside(at)) return;
  const RemapSource source =
      remap_source(flow, patch_size, tile_num_x, tile_num_y, at,
                   span_at(at.x + offset_x, at.y + offset_y, src_width, src_height));
  if (!LIKELY(source.as_spans)) {
    store(dst, at, remap_scattered(src, source.from, source.shift));
    return;
  }
  const Span s = source.whole;
  store(dst, at,
        mix(mix(load(src, s), load(src, shifted(s, 1, 0)), source.across),
            mix(load(src, shifted(s, 0, 1)), load(src, shifted(s, 1, 1)), source.across),
            source.down));
}

kernel void kernel_remap_uv_crop(global const uchar* src, global uchar* dst,
                                 global const float2* flow, int patch_size, int tile_num_x,
                                 int tile_num_y, int src_width, int src_height, int dst_width,
                                 int dst_height, int offset_x, int offset_y) {
  const Span at = this_span(dst_width, dst_height);
  if (outside(at)) return;
  const RemapSource source =
      remap_source(flow, patch_size, tile_num_x, tile_num_y, at,
                   span_at(at.x + offset_x, at.y + offset_y, src_width, src_height));
  if (!LIKELY(source.as_spans)) {
    store_pairs(dst, at, remap_scattered_pairs(src, source.from, source.shift));
    return;
  }
  const Span s = source.whole;
  const float16 across = interleave(source.across, source.across);
  const float16 down = interleave(source.down, source.down);
  const float16 upper = mix(load_pairs(src, s), load_pairs(src, shifted(s, 1, 0)), across);
  const float16 lower =
      mix(load_pairs(src, shifted(s, 0, 1)), load_pairs(src, shifted(s, 1, 1)), across);
  store_pairs(dst, at, mix(upper, lower, down));
}
