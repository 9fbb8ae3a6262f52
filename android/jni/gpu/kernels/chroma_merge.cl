// The chroma of the fused picture. Colour comes from the reference and the brighter frames, which
// hold the hues that the photographer saw; a darker frame, a donor, steps in only as far as the
// frames above it have a clipped channel. Every frame's chroma is scaled towards the fused luma.

INLINE float8 block_max(Blocks blocks) {
  return max(max(blocks.pixel[0], blocks.pixel[1]), max(blocks.pixel[2], blocks.pixel[3]));
}

// The factor on the chroma of a frame at level `y` when it is shown at level `fused`. Exposure
// scales luma and chroma alike; `follow`, 0 to 1, says how much of that ratio is applied.
INLINE float8 chroma_gain(float8 y, float8 fused, float follow) {
  const float noise_floor = 8;  // keeps the ratio of two nearly black levels near 1
  const float8 lit = fused + noise_floor;
  return lit / mix(lit, y + noise_floor, follow);
}

// The saturation factor at a fused level, from those of the dark, middle and bright areas.
INLINE float8 area_saturation(float8 fused, float dark, float middle, float bright) {
  return dark + (middle - dark) * smooth_ramp(32, 96, fused) +
         (bright - middle) * smooth_ramp(160, 224, fused);
}

// No ghost mask can tell what moved behind a clipped reference. These two, from 0 to 1, tell a
// donor that saw something else there, and so has no colour to give.

// A brightest channel under a sixth or so of the reference's is darker than any bracket makes it.
INLINE float8 is_bright_enough(float8 donor_peak, float8 reference_peak) {
  return smooth_ramp(0.12f, 0.25f, (donor_peak + 1) / (reference_peak + 1));
}

// Clipping only pales a colour, so the donor must show most of a strong one that has survived it.
INLINE float8 confirms_colour(float8 donor_u, float8 donor_v, float8 u, float8 v) {
  const float8 strength = u * u + v * v;
  const float8 shown = (donor_u * u + donor_v * v) / (strength + WEIGHT_EPSILON);
  return 1 - smooth_ramp(12 * 12, 24 * 24, strength) * (1 - smooth_ramp(0.3f, 0.7f, shown));
}

// How far a colour at the fused level is a warm glow near white, from 0 to 1: red above the luma,
// blue below it, and the luma nearly white. Such a glow that only the donors hold, the sky round a
// low sun, cannot fit in the gamut there, and fitted it paled where the luma is whitest: a pale
// disc inside a saturated ring. It keeps the colour that the donor shows at the fused level, whose
// red and green pass white and only yellow it, as they do in a brighter frame. The luma ramp lies
// above the colours that `fit_colours_under_white` lowers, luma and chroma together, once their
// brightest channel passes white: a glow kept whole below it would be darkened there, and a colour
// whose light rises into white would fall.
INLINE float8 warm_glow(float8 u, float8 v, float8 fused) {
  return smooth_ramp(0, 4, v) * smooth_ramp(0, 8, -u) * smooth_ramp(230, 245, fused);
}

// The fused luma over the span `at` of the chroma, with its highlights rolled off if `rolls_off`.
INLINE float8 fused_at(global const half* luma, int width, int height, Span at, int rolls_off,
                       float8 darkest) {
  const float8 fused = max(sample_map(luma, width, height, at), 0.0f);
  return rolls_off ? roll_off_highlights(fused, darkest) : min(fused, 255.0f);
}

// A frame is absent if `uv` is null.
#define CHROMA_FRAME(k)                                                           \
  global const uchar *uv##k, global const uchar *y##k, global const half *lut##k, \
      ANY_MASK(mask##k), float priority##k

typedef struct {
  // Set once.
  Span at, luma_at;
  float8 fused;
  float8 fused_level;  // the fused luma as blurred as the frames' luma, which the gain compares
  float8 donor_trust;
  global const uchar* ev0;
  int reference;
  float knee, follow, donor_follow;
  int weighs_lifted_noise;
  int clips_beside_clipped;
  global const uchar* darkest_y;
  // Summed over the frames, brightest first.
  float8 u, v, weight;
  float8 donor_weight;  // the part of `weight` that the frames before the reference give
  float8 need;          // how far all frames so far, from the reference down, are clipped
  float8 reference_peak;
  float8 peak;  // the brightest channel of the last frame
} ChromaBlend;

// The brightest channel of a frame, given its chroma, less neutral, and its luma.
INLINE float8 peak_of(float16 chroma, float8 luma) {
  return luma + chroma_peak(chroma.even, chroma.odd);
}

// The same over the span `at` of the chroma, reading the frame's chroma from `uv` and its luma
// from `y`.
INLINE float8 frame_peak(const ChromaBlend* blend, global const uchar* uv, global const uchar* y,
                         Span at) {
  const Span luma_at = span_at(at.x, at.y, blend->luma_at.width, blend->luma_at.height);
  return peak_of(load_pairs(uv, at) - NEUTRAL_CHROMA, load(y, luma_at));
}

// How surely a pixel lies on the bright side of a dark edge in a frame's `luma`: something within
// two pixels lies under about 0.6 of its level. A texture's shades, water or leaves, lie nearer
// each other.
INLINE float8 beside_dark_edge(global const uchar* luma, Span at) {
  const float8 level = load(luma, at);
  float8 least = level;
  for (int d = 1; d <= 2; ++d) {
    least = min(least, min(min(load(luma, shifted(at, 0, -d)), load(luma, shifted(at, 0, d))),
                           min(load(luma, shifted(at, -d, 0)), load(luma, shifted(at, d, 0)))));
  }
  return 1 - smooth_ramp(0.5f, 0.7f, (least + 4) / (level + 4));
}

// Along a dark edge, the lens's blur and the bloom of a frame's clipped light mix the clipped
// colour, paled, into the pixels beside it, which fall under the knee: a sky that the brighter
// frames clip turned grey along the outline of a rock below it. Beside such an edge, in the frame
// or in the darkest frame, which blooms the least, a donor's pixel nearly as bright as a clipped
// neighbour, on that neighbour's side, counts as clipped as far as the neighbour does; the dark
// side keeps the frame's colour. The reference keeps its own wherever it is not clipped.
INLINE float8 clipped_beside(const ChromaBlend* blend, global const uchar* uv,
                             global const uchar* y, float8 peak) {
  const int2 neighbours[4] = {(int2)(0, -1), (int2)(0, 1), (int2)(-1, 0), (int2)(1, 0)};
  float8 most = 0;
  for (int n = 0; n < 4; ++n) {
    const Span beside = shifted(blend->at, neighbours[n].x, neighbours[n].y);
    const float8 beside_peak = frame_peak(blend, uv, y, beside);
    const float8 same_side = smooth_ramp(0.7f, 0.9f, (peak + 1) / (beside_peak + 1));
    most = max(most, smooth_ramp(blend->knee, 255, beside_peak) * same_side);
  }
  if (!any(most > 0)) return most;
  return most * max(beside_dark_edge(y, blend->luma_at),
                    beside_dark_edge(blend->darkest_y, blend->luma_at));
}

INLINE void add_chroma(ChromaBlend* blend, int k, CHROMA_FRAME()) {
  if (!uv) return;
  const float least_donor_weight = 0.05f;  // a clipped highlight has no better source
  const float least_unclipped = 1e-4f;
  const Span at = blend->at;
  const float8 level = load(y, blend->luma_at);
  const float16 chroma = load_pairs(uv, at) - NEUTRAL_CHROMA;

  // The reference's brightest channel is read from its full-size luma where there is one.
  const bool has_full_luma = k == blend->reference && blend->ev0;
  blend->peak = peak_of(chroma, has_full_luma ? block_max(load_blocks(blend->ev0, at)) : level);
  float8 clipped = k > 0 ? smooth_ramp(blend->knee, 255, blend->peak) : 0.0f;
  if (k > 0 && k < blend->reference && blend->clips_beside_clipped) {
    clipped = max(clipped, clipped_beside(blend, uv, y, blend->peak));
  }

  float8 weight = lookup(lut, level) + LEAST_TABLE_WEIGHT;
  if (k < blend->reference) {
    weight = (weight + least_donor_weight) * blend->need * blend->donor_trust;
  }
  if (k <= blend->reference) blend->need *= clipped;
  weight = weight * priority * max(1 - clipped, least_unclipped) * MASK_SHARE(mask, 1);

  const float8 gain = chroma_gain(level, blend->fused_level,
                                  k < blend->reference ? blend->donor_follow : blend->follow);
  if (blend->weighs_lifted_noise && k != blend->reference) weight /= max(gain * gain, 1.0f);
  weight += LEAST_WEIGHT;
  float8 u = gain * chroma.even;
  float8 v = gain * chroma.odd;
  if (k == blend->reference) blend->reference_peak = blend->peak;
  if (k < blend->reference) {
    const float8 u_so_far = blend->u / blend->weight;
    const float8 v_so_far = blend->v / blend->weight;
    const float8 same_thing = is_bright_enough(blend->peak, blend->reference_peak) *
                              confirms_colour(u, v, u_so_far, v_so_far);
    u = mix(u_so_far, u, same_thing);
    v = mix(v_so_far, v, same_thing);
  }
  blend->u += weight * u;
  blend->v += weight * v;
  blend->weight += weight;
  if (k < blend->reference) blend->donor_weight += weight;
}

#define ADD_CHROMA(k)                                                                    \
  add_chroma(&blend, k, uv##k, y##k, lut##k, mask##k, mask##k##_width, mask##k##_height, \
             priority##k)

// Frames come darkest first, and those before `reference` are donors. With clipped_k rising from 0
// to 1 as the brightest channel of frame k goes from `knee` to 255:
//   w_k = lut_k[y_k] * priority_k * mask_k * (1 - clipped_k)
//   ret_uv = sum(w_k * chroma_gain_k * uv_k) / sum(w_k) * area_saturation
// where chroma_gain_k applies `follow` of the ratio of the fused luma to frame k's, and a donor's
// `donor_follow` of it. The ratio is taken between lumas blurred alike: `level_y` is the fused luma
// reduced as the frames' luma was. Beside an edge a frame's blurred level lies between the edge's
// two sides: set against the sharp fused luma, it would deepen the bright side's colour as if the
// frame were darker there and pale the dark side's, an orange rim along a dark rope against the
// sky. With `clips_beside_clipped`, a donor's clipped_k is at least that of each of the four
// neighbours, times smooth_ramp(0.7, 0.9) of the pixel's brightest channel over the neighbour's,
// where frame k or the darkest frame has a dark edge within two pixels (beside_dark_edge). A
// donor's weight is also multiplied by clipped_j of every frame from the next to the reference, and
// by 1 - portrait_keep inside the portrait. With `weighs_lifted_noise`, a frame other than the
// reference that is lifted, chroma_gain_k > 1, counts 1 / chroma_gain_k^2 as much, since its noise
// is lifted with its colour. The darkest frame is the last resort and never counts as clipped. The
// result is held near the gamut as far as the darkest frame's brightest channel peak_0 allows, save
// a warm glow near white as far as the donors give it:
//   ret_uv *= mix(gamut_fit(ret_uv, fused, peak_0), 1, donors_share * warm_glow(ret_uv, fused))
// where donors_share is the donors' part of sum(w_k).
// `ret_uv` may be one of the inputs.
kernel void kernel_uv_merge_adj(CHROMA_FRAME(0), CHROMA_FRAME(1), CHROMA_FRAME(2), CHROMA_FRAME(3),
                                int y_width, int y_height, int reference, global const uchar* ev0,
                                global const half* src_y, int src_width, int src_height,
                                global const half* level_y, int level_width, int level_height,
                                int rolls_off, float knee, float follow, float donor_follow,
                                int weighs_lifted_noise, int clips_beside_clipped,
                                float dark_saturation, float middle_saturation,
                                float bright_saturation, ANY_MASK(portrait), float portrait_keep,
                                global uchar* ret_uv, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const Span luma_at = span_at(at.x, at.y, y_width, y_height);
  const float8 darkest = load(y0, luma_at);
  const float8 fused = fused_at(src_y, src_width, src_height, at, rolls_off, darkest);
  // Without `level_y`, `src_y` is at the frames' size already and serves the gain too.
  const float8 fused_level =
      level_y ? fused_at(level_y, level_width, level_height, at, rolls_off, darkest) : fused;

  ChromaBlend blend = {.at = at,
                       .luma_at = luma_at,
                       .fused = fused,
                       .fused_level = fused_level,
                       .donor_trust = 1 - portrait_keep * MASK_SHARE(portrait, 0),
                       .ev0 = ev0,
                       .reference = reference,
                       .knee = knee,
                       .follow = follow,
                       .donor_follow = donor_follow,
                       .weighs_lifted_noise = weighs_lifted_noise,
                       .clips_beside_clipped = clips_beside_clipped,
                       .darkest_y = y0,
                       .need = (float8)1};
  ADD_CHROMA(3);
  ADD_CHROMA(2);
  ADD_CHROMA(1);
  ADD_CHROMA(0);

  const float8 saturation =
      area_saturation(fused, dark_saturation, middle_saturation, bright_saturation);
  const float8 u = blend.u * saturation / blend.weight;
  const float8 v = blend.v * saturation / blend.weight;
  const float8 fit = mix(gamut_fit(u, v, fused, blend.peak), 1.0f,
                         blend.donor_weight / blend.weight * warm_glow(u, v, fused));
  store_pairs(ret_uv, at, fit * u + NEUTRAL_CHROMA, fit * v + NEUTRAL_CHROMA);
}

// Where even the darkest frame is burnt out, no frame knows the colour:
//   uv = mix(uv, fallback_uv, smooth_ramp(240, 255, darkest_y) * (1 - lut[y]))
kernel void kernel_uv_replace_burnt(global uchar* uv, global const uchar* fallback_uv,
                                    global const uchar* darkest_y, global const uchar* y,
                                    int y_width, int y_height, global const half* lut, int width,
                                    int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const Span luma_at = span_at(at.x, at.y, y_width, y_height);
  const float8 share = smooth_ramp(240, 255, load(darkest_y, luma_at)) *
                       max(1 - lookup(lut, load(y, luma_at)), 0.0f);
  store_pairs(uv, at,
              mix(load_pairs(uv, at), load_pairs(fallback_uv, at), interleave(share, share)));
}
