// Each pixel by its own value: clamps, gains, curves and look-up tables.

// Bytes are never NaN, which spares clamp() its tests of the limits.
INLINE float8 scaled_byte(float8 value, float scale, float shift, float low, float high) {
  const float8 scaled = value * scale + shift;
  const float8 above = scaled < low ? low : scaled;
  return above > high ? high : above;
}

// dst = src * scale + shift, limited to low..high. Bytes are launched over strips(), any other
// depth over spans().
kernel void kernel_scale_clamp(global const void* src, global void* dst, int depth, float scale,
                               float shift, float low, float high, int width, int height) {
  if (depth != DEPTH_8U) {
    const Span at = this_span(width, height);
    if (!outside(at)) store(dst, depth, at, clamp(load(src, depth, at) * scale + shift, low, high));
    return;
  }
  const Span strip = this_strip(width, height);
  if (outside(strip)) return;
  if (LIKELY(is_whole_strip(strip))) {
    const int first = strip.y * width + strip.x;
    Strip pixels = read_strip((global const uchar*)src + first);
#pragma unroll
    for (int k = 0; k < SPANS_A_STRIP; ++k)
      pixels.span[k] = scaled_byte(pixels.span[k], scale, shift, low, high);
    return write_strip((global uchar*)dst + first, pixels);
  }
  EACH_SPAN_OF(strip, at,
               store((global uchar*)dst, at,
                     scaled_byte(load((global const uchar*)src, at), scale, shift, low, high)));
}

// dst = src up to beta, and beta + lamda * (1 - exp((beta - src) / lamda)) above
kernel void kernel_soft_clamp(global const uchar* src, global uchar* dst, float beta, float lamda,
                              int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 value = load(src, at);
  store(dst, at, fmin(value, beta) + lamda * (1.0f - exp(fmin(beta - value, 0.0f) / lamda)));
}

// dst = 128 + (src - 128) * scale, for U and V each
kernel void kernel_scale_sat_uv_8u(global const uchar* src, global uchar* dst, float scale_u,
                                   float scale_v, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float16 scale = interleave((float8)(scale_u), (float8)(scale_v));
  store_pairs(dst, at, scaled_about_neutral(load_pairs(src, at), scale));
}

// See ThreeSegments; slope2 leads from left2 at threshold1 to right2 at threshold2.
kernel void kernel_piecewise_linear_3_16f(global const half* src, global half* dst, float slope1,
                                          float right1, float left2, float slope2, float left3,
                                          float slope3, float threshold1, float threshold2,
                                          int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 x = load(src, at);
  const float8 below = right1 + slope1 * (x - threshold1);
  const float8 between = left2 + slope2 * (x - threshold1);
  const float8 above = left3 + slope3 * (x - threshold2);
  store(dst, at, x < threshold1 ? below : x > threshold2 ? above : between);
}

// lut[index] for 32 bytes of a table of 256.
INLINE uchar32 look_up_bytes(global const uchar* lut, uchar32 index) {
#if X86_SHUFFLES  // sixteen shuffles of sixteen entries each, where lookups go one at a time
  typedef char char32 __attribute__((ext_vector_type(32)));
  const char32 column = __builtin_astype(index & (uchar)15, char32);
  const uchar32 piece_of = index >> (uchar)4;
  uchar32 found = 0;
#pragma unroll
  for (int piece = 0; piece < 16; ++piece) {
    const uchar16 entries = *(global const unaligned_uchar16*)(lut + 16 * piece);
    const uchar32 twice =
        __builtin_shufflevector(entries, entries, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                15, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const uchar32 in_piece = __builtin_astype(
        __builtin_ia32_pshufb256(__builtin_astype(twice, char32), column), uchar32);
    found = piece_of == (uchar)piece ? in_piece : found;
  }
  return found;
#else
  uchar found[32];
#pragma unroll
  for (int i = 0; i < 32; ++i) found[i] = lut[index[i]];
  return *(const unaligned_uchar32*)found;
#endif
}

// dst = lut[src], over strips()
kernel void kernel_lut_8uc1(global const uchar* src, global uchar* dst, global const uchar* lut,
                            int width, int height) {
  const Span strip = this_strip(width, height);
  if (outside(strip)) return;
  const int first = strip.y * width + strip.x;
  if (LIKELY(is_whole_strip(strip))) {
    *(global unaligned_uchar32*)(dst + first) =
        look_up_bytes(lut, *(global const unaligned_uchar32*)(src + first));
    return;
  }
  for (int i = first; i < (strip.y + 1) * width; ++i) dst[i] = lut[src[i]];
}

// The same in place, with three interleaved tables for three channels. The width counts elements.
kernel void kernel_lut_8uc3(global uchar* bgr, global const uchar* lut, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const int8 entry = 3 * convert_int8(load(bgr, at)) + (at.x + LANES) % 3;
  store(bgr, at, GATHER(lut, entry));
}

// dst = lut[src]
kernel void kernel_LUT_8u_half(global const uchar* src, global half* dst, global const half* lut,
                               int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  store(dst, at, lookup(lut, load(src, at)));
}

// dst = lut[src], interpolated
kernel void kernel_LUT_half_half(global const half* src, global half* dst, global const half* lut,
                                 int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  store(dst, at, lookup_smooth(lut, load(src, at)));
}
