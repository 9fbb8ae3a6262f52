// Weight maps: how much each frame counts at each position.

// From 1 for grey up to 1.5 for a strong colour, which only a well-exposed frame shows.
INLINE float8 colour_bonus(global const uchar* uv, int width, int height, Span at) {
  if (!uv) return 1.0f;
  const int8 x = at_most(convert_int8((columns(at) + 0.5f) * ((float)width / at.width)), width - 1);
  const int y = min((int)((at.y + 0.5f) * ((float)height / at.height)), height - 1);
  const int8 pair = 2 * (y * width + x);
  const float8 colour =
      fabs(GATHER(uv, pair) - NEUTRAL_CHROMA) + fabs(GATHER(uv + 1, pair) - NEUTRAL_CHROMA);
  return 1 + 0.5f * smooth_ramp(0, 64, colour);
}

// The weight of frame k by the table of its rank in brightness; among equals the earlier frame is
// the darker.
INLINE float8 weight_by_rank(global const half* const* luts, const float8* levels, int frames,
                             int k, float8 trust) {
  int8 rank = 0;  // a comparison of vectors gives -1 for true
  for (int j = 0; j < frames; ++j) rank -= j < k ? levels[j] <= levels[k] : levels[j] < levels[k];
  float8 weight = 0;
  for (int j = 0; j < frames; ++j) {
    weight = rank == j ? exposure_weight(luts[j], levels[k], trust) : weight;
  }
  return weight;
}

#define WEIGHED_FRAME(k)                                                    \
  global const uchar *src##k, ANY_MASK(mask##k), global const uchar *uv##k, \
      global const half *lut##k, global half *weight##k

// weight_k = lut_k[src_k] * mask_k * plausibility_k * colour_bonus(uv_k), halved inside the
// portrait unless k is the reference, and normalised to a sum of 1. With `by_rank`, a frame takes
// the table of its rank by brightness at the position instead of its own.
kernel void kernel_get_weight_maps(WEIGHED_FRAME(0), WEIGHED_FRAME(1), WEIGHED_FRAME(2),
                                   WEIGHED_FRAME(3), int frames, int reference, int by_rank,
                                   int src_width, int src_height, int uv_width, int uv_height,
                                   ANY_MASK(portrait), int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  global const uchar* const srcs[] = {src0, src1, src2, src3};
  global const uchar* const uvs[] = {uv0, uv1, uv2, uv3};
  global const half* const luts[] = {lut0, lut1, lut2, lut3};
  global half* const outputs[] = {weight0, weight1, weight2, weight3};
  const float8 masks[] = {MASK_SHARE(mask0, 1), MASK_SHARE(mask1, 1), MASK_SHARE(mask2, 1),
                          MASK_SHARE(mask3, 1)};
  const float8 share_of_others = 1 - 0.5f * MASK_SHARE(portrait, 0);

  float8 levels[4];
  float8 brightest = 0;
  for (int k = 0; k < frames; ++k) {
    levels[k] = sample_map(srcs[k], src_width, src_height, at);
    brightest = max(brightest, levels[k]);
  }

  float8 weights[4];
  float8 total = 0;
  for (int k = 0; k < frames; ++k) {
    float8 trust = masks[k] * plausibility(levels[k], brightest) *
                   colour_bonus(uvs[k], uv_width, uv_height, at);
    if (k != reference) trust *= share_of_others;
    weights[k] = by_rank ? weight_by_rank(luts, levels, frames, k, trust)
                         : exposure_weight(luts[k], levels[k], trust);
    total += weights[k];
  }
  for (int k = 0; k < frames; ++k) store(outputs[k], at, weights[k] / total);
}

// The second phase weighs the reference against the fused luma. `lut1` rates the exposure of both,
// and `lut` says where the reference may take part at all:
//   lut[ref] * lut1[ref] * weight_mask * (inside ? inside_gain : outside_gain)
// stands against lut1[fused]. A position is inside where the portrait mask passes `seg_thre`.
// With `spare_lifted_shadows`, where the fused luma has lifted a reference too dark to show much
// (ramps over 0-16 grey levels of lift and 72-36 of reference), the portrait gains nothing and
// the fused luma counts as well exposed: a backlit face keeps the light that the fusion gave it.
kernel void kernel_get_weight_2s(global const uchar* fused_y, global const uchar* ref_y,
                                 int src_width, int src_height, global const half* lut,
                                 global const half* lut1, ANY_MASK(portrait), ANY_MASK(weight_mask),
                                 int favour_fused, int spare_lifted_shadows, float inside_gain,
                                 float outside_gain, float seg_thre, global half* ref_weight,
                                 global half* fused_weight, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 fused = sample_map(fused_y, src_width, src_height, at);
  const float8 ref = sample_map(ref_y, src_width, src_height, at);

  const float8 lifted = spare_lifted_shadows
                            ? smooth_ramp(0, 16, fused - ref) * (1 - smooth_ramp(36, 72, ref))
                            : 0.0f;
  const float8 inside =
      smooth_ramp(0.5f * seg_thre, 1.5f * seg_thre + 1, 255 * MASK_SHARE(portrait, 0)) *
      (1 - lifted);
  const float8 trust = lookup(lut, ref) * MASK_SHARE(weight_mask, 1) *
                       (outside_gain + (inside_gain - outside_gain) * inside);
  const float8 fused_rating = mix(exposure_weight(lut1, fused, 1.0f), 1.0f, lifted);
  const float8 share =
      reference_share(exposure_weight(lut1, ref, trust), fused_rating, ref, fused, favour_fused);
  store(ref_weight, at, share);
  store(fused_weight, at, 1 - share);
}

// dst = (addend + lut[src] * mask) / divisor, each of the three where it is given.
kernel void kernel_get_single_weight(global const uchar* src, global const uchar* mask,
                                     global const half* lut, global const half* addend,
                                     global const half* divisor, global half* dst, int width,
                                     int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  float8 weight = lookup(lut, load(src, at)) * mask_trust(mask, at);
  if (addend) weight += load(addend, at);
  if (divisor) weight /= load(divisor, at) + LEAST_TABLE_WEIGHT;
  store(dst, at, weight);
}

// Each of the four maps becomes its share of their sum; a quarter where all are 0.
kernel void kernel_normalize_weight(global half* wei_0, global half* wei_1, global half* wei_2,
                                    global half* wei_3, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  global half* const maps[] = {wei_0, wei_1, wei_2, wei_3};
  float8 weights[4];
  float8 total = 0;
  for (int k = 0; k < 4; ++k) {
    weights[k] = max(load(maps[k], at), LEAST_TABLE_WEIGHT);
    total += weights[k];
  }
  for (int k = 0; k < 4; ++k) store(maps[k], at, weights[k] / total);
}
