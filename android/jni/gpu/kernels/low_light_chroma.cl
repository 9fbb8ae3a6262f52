// The three-frame low-light chroma merge. Both kernels run over the spans of a chroma plane.

// weight[k] = lut[y[k]] * plausibility * (1 + (|U - 128| + |V - 128|) / 32), normalised. With a
// face the last factor is left out, lest skin take the colour of its most lurid frame.
kernel void kernel_get_uv_weight(global const uchar* uv0, global const uchar* uv1,
                                 global const uchar* uv2, global const uchar* y0,
                                 global const uchar* y1, global const uchar* y2,
                                 global const half* lut, global half* weight0, global half* weight1,
                                 global half* weight2, int is_uv_face, int width, int height) {
  const float kChromaThatDoubles = 32.0f;
  const Span at = this_span(width, height);
  if (outside(at)) return;
  global const uchar* const uv[3] = {uv0, uv1, uv2};
  global const uchar* const y[3] = {y0, y1, y2};
  float8 weight[3];
#pragma unroll
  for (int k = 0; k < 3; ++k) {
    const float8 level = load(y[k], at);
    weight[k] = lookup(lut, level) * plausibility(level, load(y1, at)) + WEIGHT_EPSILON;
    const float16 chroma = fabs(load_pairs(uv[k], at) - NEUTRAL_CHROMA);
    if (!is_uv_face) weight[k] *= 1.0f + (chroma.even + chroma.odd) / kChromaThatDoubles;
  }
  const float8 total = weight[0] + weight[1] + weight[2];
  store(weight0, at, weight[0] / total);
  store(weight1, at, weight[1] / total);
  store(weight2, at, weight[2] / total);
}

// Chroma is scaled about 128 by 1 + w0 * (gain - 1), where gain is how much brighter the fused
// block is than frame 0's: (Y + 16) / (Y0 + 16), limited to 1..1.5, and then held near the gamut
// at the fused block's mean Y by gamut_fit(uv, Y, 0).
kernel void kernel_adjyuv(global const half* u, global const half* v, global const void* y,
                          int y_depth, global const uchar* y0, global const half* w0,
                          global uchar* uv, int width, int height) {
  const float kBlackOffset = 16.0f, kMaxGain = 1.5f;
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 fused = block_mean(y_depth == DEPTH_8U ? load_blocks((global const uchar*)y, at)
                                                      : load_blocks((global const half*)y, at));
  const float8 brightening =
      (fused + kBlackOffset) / (block_mean(load_blocks(y0, at)) + kBlackOffset);
  const float8 gain = 1.0f + load(w0, at) * (clamp(brightening, 1.0f, kMaxGain) - 1.0f);
  const float8 u_about_0 = load(u, at) - NEUTRAL_CHROMA, v_about_0 = load(v, at) - NEUTRAL_CHROMA;
  const float8 kept =
      gain * gamut_fit(u_about_0 * gain, v_about_0 * gain, clamp(fused, 0.0f, 255.0f), (float8)0);
  store_pairs(uv, at, NEUTRAL_CHROMA + u_about_0 * kept, NEUTRAL_CHROMA + v_about_0 * kept);
}
