// Perspective warps of NV12 frames. `h` holds the first eight entries of the matrix that takes a
// destination pixel to its place in the source; the ninth is 1. Sampling is bilinear, and beyond
// the source its edge repeats.

INLINE Positions project(float8 h, float8 x, float y) {
  const float8 w = h.s6 * x + (h.s7 * y + 1.0f);
  const Positions source = {(h.s0 * x + (h.s1 * y + h.s2)) / w, (h.s3 * x + (h.s4 * y + h.s5)) / w};
  return source;
}

// The same between chroma planes, where a sample lies at the centre of its 2x2 block.
INLINE Positions project_chroma(float8 h, Span at) {
  const Positions luma = project(h, 2.0f * columns(at) + 0.5f, 2.0f * at.y + 0.5f);
  const Positions chroma = {0.5f * luma.x - 0.25f, 0.5f * luma.y - 0.25f};
  return chroma;
}

// Runs over the spans of the chroma plane, which is width by height pairs.
kernel void kernel_Trans(global const uchar* src_y, global const uchar* src_uv, global uchar* dst_y,
                         global uchar* dst_uv, float8 h, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  for (int i = 0; i < 4; ++i) {
    const Span luma =
        span_at(2 * at.x + i % 2 * SPAN_LENGTH, 2 * at.y + i / 2, 2 * width, 2 * height);
    const Positions p = project(h, columns(luma), luma.y);
    store(dst_y, luma, sample(src_y, luma.width, luma.height, p.x, p.y));
  }
  store_pairs(dst_uv, at, sample_chroma(src_uv, width, height, project_chroma(h, at)));
}

// Runs over the pixels of the chroma plane. In src_uv, U and V alternate along a row.
kernel void kernel_Trans_im2d(read_only image2d_t src_y, read_only image2d_t src_uv,
                              global uchar* dst_y, global uchar* dst_uv, float8 h, int width,
                              int height) {
  if (outside(width, height)) return;
  const sampler_t linear =
      CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_LINEAR;
  const Span at = span_at(get_global_id(0), get_global_id(1), width, height);
  for (int i = 0; i < 4; ++i) {
    const int x = 2 * at.x + i % 2, y = 2 * at.y + i / 2;
    const Positions p = project(h, (float8)(x), y);
    const float2 centre = (float2)(p.x.s0, p.y.s0) + 0.5f;
    write(dst_y, y * 2 * width + x, 255.0f * read_imagef(src_y, linear, centre).x);
  }

  const Positions p = project_chroma(h, at);
  const float x = clamp(p.x.s0, 0.0f, width - 1.0f);
  const float left = floor(x), right = fmin(left + 1.0f, width - 1.0f);
  for (int c = 0; c < 2; ++c) {
    const float a = read_imagef(src_uv, linear, (float2)(2.0f * left + c, p.y.s0) + 0.5f).x;
    const float b = read_imagef(src_uv, linear, (float2)(2.0f * right + c, p.y.s0) + 0.5f).x;
    write(dst_uv, 2 * (at.y * width + at.x) + c, 255.0f * mix(a, b, x - left));
  }
}
