// Strong colours that cannot fit under white, lowered by a gain that varies slowly over the
// picture. The reach of each chroma pixel and its area means run here; the lowering is found on a
// small grid on the host, and brought back to every pixel of luma and chroma here.

// 0 up to `from`, 1 from `to`, linear between.
INLINE float8 linear_ramp(float8 value, float from, float to) {
  return clamp((value - from) / (to - from), 0.0f, 1.0f);
}

// A chroma pixel's reach: how far its brightest channel passes its luma, `above`, and
//   colour  = ramp(above, 12, 36)
//   nearing = colour * (1 - ramp(luma, 215, 235)) * ramp(luma + above, knee - 8, knee)
// The colour is 0 for a grey or a white and 1 for a colour, from so far past its luma that a white
// or a pale strand beside a strong colour keeps its level. Nearing is how far it counts among the
// colours that near white, from 8 levels below the knee; from luma 235 a pixel is a highlight,
// which takes the lowering only as the brighter end of a colour's own shading, handed back
// gradually as it brightens.
INLINE float8 chroma_above(float16 uv) {
  return chroma_peak(uv.even - NEUTRAL_CHROMA, uv.odd - NEUTRAL_CHROMA);
}
INLINE float8 colour_weight(float8 above) { return linear_ramp(above, 12, 36); }
INLINE float8 nearing_weight(float8 luma, float8 above, float knee) {
  return colour_weight(above) * (1 - linear_ramp(luma, 215, 235)) *
         linear_ramp(luma + above, knee - 8, knee);
}

// The share of chroma pixels column + 0..7 that lies in the cell from `start` over `length`
// pixels of a row of `size`, as cv::resize's INTER_AREA shares them: the cell is cut at the row's
// end and its shares sum to 1.
INLINE float8 area_share(float8 column, float start, float length, int size) {
  const float end = min(start + length, (float)size);
  const float8 inside = min(column + 1, end) - max(column, start);
  return max(inside, 0.0f) / (end - start);
}

// For each cell of the gain's grid (over pixels()), which takes `scale` chroma pixels each way,
// the INTER_AREA means of nearing, nearing * peak and nearing * peak^2, with peak = luma + above,
// and in .w the brightest peak among the pixels that near white at all (0 where none does); in
// `levels` the INTER_AREA means of nearing * luma and of the luma itself. The last row and column
// of cells take that brightest peak from the pixels past the grid too. `luma` is at the size of
// `uv`.
kernel void kernel_colour_reach(global const void* luma, int depth, global const uchar* uv,
                                int uv_width, int uv_height, float knee, float scale,
                                global float4* cells, global float* levels, int width, int height) {
  if (outside(width, height)) return;
  const int cx = get_global_id(0), cy = get_global_id(1);
  const float left = cx * scale, top = cy * scale;
  const int x0 = (int)left, y0 = (int)top;
  const int x1 = cx == width - 1 ? uv_width : min((int)ceil(left + scale), uv_width);
  const int y1 = cy == height - 1 ? uv_height : min((int)ceil(top + scale), uv_height);
  float8 nearing = 0, weighted = 0, squared = 0, lit = 0, plain = 0, brightest = 0;
  for (int y = y0; y < y1; ++y) {
    const float down = area_share((float8)((float)y), top, scale, uv_height).s0;
    for (int x = x0; x < x1; x += SPAN_LENGTH) {
      const Span at = span_at(x, y, uv_width, uv_height);
      const float8 column = columns(at);
      const float8 level = load(luma, depth, at);
      const float8 above = chroma_above(load_pairs(uv, at));
      const float8 peak = level + above;
      const float8 near = nearing_weight(level, above, knee);
      const float8 share = down * area_share(column, left, scale, uv_width);
      nearing += share * near;
      weighted += share * near * peak;
      squared += share * near * peak * peak;
      lit += share * near * level;
      plain += share * level;
      brightest = max(brightest, column < x1 && near > 0 ? peak : 0.0f);
    }
  }
  const float4 most = fmax(brightest.lo, brightest.hi);
  cells[cy * width + cx] =
      (float4)(sum_of_lanes(nearing), sum_of_lanes(weighted), sum_of_lanes(squared),
               fmax(fmax(most.s0, most.s1), fmax(most.s2, most.s3)));
  vstore2((float2)(sum_of_lanes(lit), sum_of_lanes(plain)), cy * width + cx, levels);
}

// The gain of each colour over the spans of the chroma plane,
//   gain = 1 - colour * (1 - fitted / peak),
//   fitted = min(peak, max(kept * peak, from + kept / 2 * (peak - from))), from = knee - 24,
// with kept = 1 - lowering, the lowering a small map of lowering_width by lowering_height
// stretched over it bilinearly, and peak = luma + above. A colour whose brightest channel stays
// below `from` keeps its level beside one that nears white; above, the lowering grows with the
// colour's own brightest channel at half the slope that `kept` gives, until the colour takes all
// of it, so that a brighter colour still comes out brighter. `luma` is at the size of `uv`.
kernel void kernel_colour_fit_gain(global const void* luma, int depth, global const uchar* uv,
                                   global const float* lowering, int lowering_width,
                                   int lowering_height, float knee, global half* gain, int width,
                                   int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 kept = 1 - sample_map(lowering, lowering_width, lowering_height, at);
  const float8 above = chroma_above(load_pairs(uv, at));
  const float8 level = load(luma, depth, at);
  const float8 peak = max(level + above, 1.0f);
  const float from = knee - 24;
  const float8 fitted = min(peak, max(kept * peak, from + kept / 2 * (peak - from)));
  store(gain, at, 1 - colour_weight(above) * (1 - fitted / peak));
}

// Over the spans of the chroma plane: its chroma scaled about 128 by the gain, which is at its
// size, and the 16 x 2 pixels of the 8-bit or half-float luma under each span multiplied by the
// gain brought to the luma's size as cv::pyrUp() brings it.
kernel void kernel_colour_fit_apply(global void* luma, int depth, int luma_width, int luma_height,
                                    global const half* gain, global uchar* uv, int width,
                                    int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 g = load(gain, at);
  store_pairs(uv, at, scaled_about_neutral(load_pairs(uv, at), interleave(g, g)));
#pragma unroll
  for (int k = 0; k < 4; ++k) {
    const Span fine =
        span_at(2 * at.x + k % 2 * SPAN_LENGTH, 2 * at.y + k / 2, luma_width, luma_height);
    if (outside(fine)) continue;
    const float8 expanded = pyramid_expand(gain, DEPTH_16F, width, height, fine);
    store(luma, depth, fine, load(luma, depth, fine) * expanded);
  }
}
