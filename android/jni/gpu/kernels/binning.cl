// Block means and block maxima. Widths count elements, so a two-channel row is twice as wide as
// it has pixels.

// Sums neighbouring pixels of two consecutive spans into one span.
INLINE float8 fold_spans(float8 left, float8 right, int channels) {
  const float16 v = (float16)(left, right);
  return channels == 1 ? v.even + v.odd : v.s014589cd + v.s2367abef;
}

// The means of the factor x factor blocks (2, 4 or 8) of src that a destination span stands for.
INLINE float8 block_means(global const void* src, int depth, int src_width, int src_height, Span at,
                          int factor, int channels) {
  const Span first = span_at(at.x * factor, at.y * factor, src_width, src_height);
  float8 sums[8];
  for (int i = 0; i < factor; ++i) sums[i] = 0.0f;
  for (int row = 0; row < factor; ++row) {
    for (int i = 0; i < factor; ++i)
      sums[i] += load(src, depth, shifted(first, i * SPAN_LENGTH, row));
  }
  for (int count = factor / 2; count > 0; count /= 2) {
    for (int i = 0; i < count; ++i) sums[i] = fold_spans(sums[2 * i], sums[2 * i + 1], channels);
  }
  return sums[0] / (float)(factor * factor);
}

// The largest of each span's neighbouring pairs of lanes, for two consecutive spans.
INLINE float8 fold_spans_max(float8 left, float8 right) {
  const float16 v = (float16)(left, right);
  return fmax(v.even, v.odd);
}

// dst(x, y) = the largest value of src's 8x8 block at (8x, 8y), whose edge repeats where the
// block reaches beyond it
kernel void kernel_block_max_by8(global const half* src, int src_width, int src_height,
                                 global half* dst, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const Span first = span_at(at.x * 8, at.y * 8, src_width, src_height);
  float8 peaks[8];
  for (int i = 0; i < 8; ++i) peaks[i] = load(src, shifted(first, i * SPAN_LENGTH, 0));
  for (int row = 1; row < 8; ++row) {
    for (int i = 0; i < 8; ++i)
      peaks[i] = fmax(peaks[i], load(src, shifted(first, i * SPAN_LENGTH, row)));
  }
  for (int count = 4; count > 0; count /= 2) {
    for (int i = 0; i < count; ++i) peaks[i] = fold_spans_max(peaks[2 * i], peaks[2 * i + 1]);
  }
  store(dst, at, peaks[0]);
}

// dst(x, y) = the mean of src's 2x2 block at (2x, 2y), whose edge repeats where it is odd
kernel void kernel_downsample2(global const void* src, int src_depth, int src_width, int src_height,
                               global void* dst, int depth, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  store(dst, depth, at, block_means(src, src_depth, src_width, src_height, at, 2, 1));
}

// dst(x, y) = the mean of src's 4x4 block at (4x, 4y), each channel apart
kernel void kernel_binning_8u_by4(global const uchar* src, int src_width, int src_height,
                                  int channels, global uchar* dst, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  store(dst, at, block_means(src, DEPTH_8U, src_width, src_height, at, 4, channels));
}

// dst(x, y) = the mean of src's 8x8 block at (8x, 8y), each channel apart
kernel void kernel_binning_8u_by8(global const uchar* src, int src_width, int src_height,
                                  int channels, global uchar* dst, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  store(dst, at, block_means(src, DEPTH_8U, src_width, src_height, at, 8, channels));
}

// An NV12 frame of src_width by src_height into a BGR image of width by height pixels.

// bgr(x, y) = the colour of the mean luma of the 2x2 block at (2x, 2y) and its chroma pair
kernel void kernel_binning_yuv_by2_bgr(global const uchar* y, global const uchar* uv, int src_width,
                                       int src_height, global uchar* bgr, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 luma = block_means(y, DEPTH_8U, src_width, src_height, at, 2, 1);
  const float16 chroma = load_pairs(uv, span_at(at.x, at.y, src_width / 2, src_height / 2));
  store_bgr(bgr, at, yuv_to_bgr(luma, chroma.even, chroma.odd));
}

// bgr(x, y) = the colour of the means of the 4x4 luma block at (4x, 4y) and of its 2x2 chroma pairs
kernel void kernel_binning_yuv_by4_bgr(global const uchar* y, global const uchar* uv, int src_width,
                                       int src_height, global uchar* bgr, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 luma = block_means(y, DEPTH_8U, src_width, src_height, at, 4, 1);
  const Span left = span_at(2 * at.x, at.y, 2 * width, height),
             right = shifted(left, SPAN_LENGTH, 0);
  const float16 chroma =
      (float16)(block_means(uv, DEPTH_8U, src_width, src_height / 2, left, 2, 2),
                block_means(uv, DEPTH_8U, src_width, src_height / 2, right, 2, 2));
  store_bgr(bgr, at, yuv_to_bgr(luma, chroma.even, chroma.odd));
}
