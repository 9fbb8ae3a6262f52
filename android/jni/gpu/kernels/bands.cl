// The detail band of a two-band split, and the merge that undoes it. The low band is half the size
// of the image, rounded down, and is enlarged bilinearly.

// Detail reaches +-255 and must fit a byte: beyond this it is stored in coarser steps.
#define EXACT_DETAIL 96.0f
#define COARSE_DETAIL_STEP 5.0f

INLINE float8 enlarged_low_band(global const void* low, int depth, Span at) {
  const int width = at.width / 2, height = at.height / 2;
  return rint(depth == DEPTH_8U ? sample_map((global const uchar*)low, width, height, at)
                                : sample_map((global const short*)low, width, height, at));
}

INLINE float8 scale_large_detail(float8 detail, float factor) {
  const float8 exact = clamp(detail, -EXACT_DETAIL, EXACT_DETAIL);
  return exact + (detail - exact) * factor;
}

INLINE float8 merged_bands(global const void* low, global const void* detail, int depth, Span at) {
  float8 difference = load(detail, depth, at);
  if (depth == DEPTH_8U) difference = scale_large_detail(difference - 128.0f, COARSE_DETAIL_STEP);
  return enlarged_low_band(low, depth, at) + difference;
}

// detail = src - enlarged low
kernel void kernel_split2(global const void* src, int src_depth, global const void* low,
                          global void* detail, int depth, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  float8 difference = load(src, src_depth, at) - enlarged_low_band(low, depth, at);
  if (depth == DEPTH_8U) {
    difference = scale_large_detail(difference, 1.0f / COARSE_DETAIL_STEP) + 128.0f;
  }
  store(detail, depth, at, difference);
}

// dst = enlarged low + detail
kernel void kernel_merge2(global const void* low, global const void* detail, global void* dst,
                          int depth, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  store(dst, depth, at, merged_bands(low, detail, depth, at));
}

// dst = origin + (enlarged low + detail - origin) * mask / 255
kernel void kernel_merge2_8u_with_mask(global const uchar* low, global const uchar* detail,
                                       global uchar* dst, global const half* origin,
                                       global const uchar* mask, int mask_width, int mask_height,
                                       int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 share = sample_map(mask, mask_width, mask_height, at) / 255.0f;
  store(dst, at, mix(load(origin, at), merged_bands(low, detail, DEPTH_8U, at), share));
}
