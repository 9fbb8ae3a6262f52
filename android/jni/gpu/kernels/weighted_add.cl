// One level of the fused Laplacian pyramid, straight from two levels of every frame's Gaussian
// pyramid: `down` is the level itself and `up` the next coarser one. No frame's detail is stored.

INLINE float8 expand_next_level(global const void* up, int depth, Span at) {
  return pyramid_expand(up, depth, (at.width + 1) / 2, (at.height + 1) / 2, at);
}

// Without `up` the level is the coarsest, and counts whole.
INLINE float8 level_detail(float8 level, global const uchar* up, Span at) {
  return up ? level - expand_next_level(up, DEPTH_8U, at) : level;
}

// A level's detail is drawn from a wider area than its mask pixel, and a dark frame outweighs a
// clipped reference many times over. So a little movement nearby must take most of the trust, or
// the moving thing gets a shadow: the trust is the mask to the power of 4.
INLINE float8 detail_trust(global const uchar* mask, Span at) {
  const float8 trust = mask_trust(mask, at);
  return (trust * trust) * (trust * trust);
}

// A frame is absent if `down` is null.
#define BLENDED_FRAME(k)                                                             \
  global const uchar *down##k, global const uchar *up##k, global const half *lut##k, \
      global const uchar *mask##k, global const half *wei##k, float gain##k
#define BLENDED_FRAMES BLENDED_FRAME(0), BLENDED_FRAME(1), BLENDED_FRAME(2), BLENDED_FRAME(3)

typedef struct {
  float8 detail;   // the sum of weight * gain * detail
  float8 weight;   // the sum of the weights
  float8 base;     // the sum of weight * the expanded next level, which the detail stands on
  float8 darkest;  // the lowest level of any frame
  float8 brightest;
} FrameBlend;

// A weight map is drawn at a finer level than the one it weighs, and blurred up to it. Beside a
// dark edge it lends the frame that shows the edge well its weight over the sky nearby, where that
// frame is clipped; its coarse levels then carry its brightness over the sky as a halo. With
// `by_own_level` a frame also has to be well exposed at the level itself. `detail_gain` is a
// further factor on the frame's detail alone.
INLINE void add_frame(FrameBlend* blend, BLENDED_FRAME(), float8 trust, bool by_own_level,
                      float8 detail_gain, Span at) {
  if (!down) return;
  const float8 level = load(down, at);
  float8 weight;
  if (wei) {
    weight = load(wei, at) + LEAST_WEIGHT;
    if (by_own_level) weight *= exposure_weight(lut, level, 1.0f);
  } else {
    weight = exposure_weight(lut, level, trust * detail_trust(mask, at));
  }
  const float8 coarse = up ? expand_next_level(up, DEPTH_8U, at) : 0.0f;
  blend->detail += weight * gain * (detail_gain * (level - coarse));
  blend->weight += weight;
  blend->base += weight * coarse;
  blend->darkest = min(blend->darkest, level);
  blend->brightest = max(blend->brightest, level);
}

#define ADD_FRAME(blend, k, trust, by_own_level, detail_gain)                              \
  add_frame(&blend, down##k, up##k, lut##k, mask##k, wei##k, gain##k, trust, by_own_level, \
            detail_gain, at)

// Declares `blend` as the sum of the kernel's BLENDED_FRAMES. All but the darkest are held back by
// `brighter_trust`, and the detail of frame 2 is multiplied by `detail_gain2`.
#define BLEND_FRAMES_BY(blend, brighter_trust, by_own_level, detail_gain2) \
  FrameBlend blend = {.darkest = (float8)255};                             \
  ADD_FRAME(blend, 0, 1.0f, by_own_level, 1.0f);                           \
  ADD_FRAME(blend, 1, brighter_trust, by_own_level, 1.0f);                 \
  ADD_FRAME(blend, 2, brighter_trust, by_own_level, detail_gain2);         \
  ADD_FRAME(blend, 3, brighter_trust, by_own_level, 1.0f)
#define BLEND_FRAMES(blend, brighter_trust) BLEND_FRAMES_BY(blend, brighter_trust, false, 1.0f)

// The detail, and where `base` is given the level that the weighted frames' detail stands on:
// base = sum(w_k * expanded up_k) / sum(w_k).
INLINE void store_blend(const FrameBlend* blend, global half* ret, global half* base, Span at) {
  store(ret, at, blend->detail / blend->weight);
  if (base) store(base, at, blend->base / blend->weight);
}

// ret = sum(w_k * gain_k * detail_k) / sum(w_k), where w_k is the weight map wei_k if there is one,
// else lut_k[down_k] * detail_trust(mask_k). `base` is optional.
kernel void kernel_laplace_weighted_add(BLENDED_FRAMES, global half* ret, global half* base,
                                        int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  BLEND_FRAMES(blend, 1.0f);
  store_blend(&blend, ret, base, at);
}

// The same, with each weight map times lut_k[down_k].
kernel void kernel_laplace_weighted_add_by_own_level(BLENDED_FRAMES, global half* ret,
                                                     global half* base, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  BLEND_FRAMES_BY(blend, 1.0f, true, 1.0f);
  store_blend(&blend, ret, base, at);
}

// A frame's detail is as deep as its own exposure makes it. The coarse levels of a shadow in a
// bright surround come from a darker frame than its fine levels, since the bright frame that shows
// the shadow best clips the surround; the bright frame's shadow, as many levels deep as that frame
// shows it, then takes the picture below black, and along a strong edge whose bright side it clips
// it lays a dark outline, deeper than any frame shows. So a shadow is as deep, in proportion to the
// base it is added to, as in the frames that give it: detail below 0 is multiplied by
//   shadow_share() = mix(min(1, coarse / base), 1, smooth_ramp(64, 160, coarse)),
// where `coarse` is the level it is added to and `base` the level that the weighted frames' detail
// stood on. Only in the shadows, though: over a bright base, such as a clipped sky beside a dark
// pole, the shrunken shadow of the pole's coarse levels would lay a glow along it. Detail that
// lifts, and all detail where the base is as bright as the frames' own or brighter, such as the
// darkest frame's highlights, stays as it is.
INLINE float8 shadow_share(float8 detail, float8 coarse, float8 base) {
  const float8 matched = clamp(coarse / max(base, 1.0f), 0.0f, 1.0f);
  return select((float8)1.0f, mix(matched, 1.0f, smooth_ramp(64, 160, coarse)), detail < 0);
}

// The finest levels, given a map of the brightest frame's brightest pixels nearby, hold their
// shadows only beside a white: elsewhere the brighter frames' deeper shadows are the texture that
// they show best, and holding them would flatten it. `brightest`, 0 to 1, is that map's value; this
// is 0 up to WHITE_NEARBY_FROM grey levels of it and 1 from WHITE_NEARBY_TO on.
#define WHITE_NEARBY_FROM 232.0f
#define WHITE_NEARBY_TO 248.0f
INLINE float8 white_nearby(float8 brightest) {
  return smooth_ramp(WHITE_NEARBY_FROM / 255, WHITE_NEARBY_TO / 255, brightest);
}

// shadow_share(), and with a map of the brightest frame's brightest pixels nearby, of any size,
// mix(1, shadow_share(), white_nearby()): held only beside a white.
INLINE float8 shadow_share_beside_white(float8 detail, float8 coarse, float8 base,
                                        ANY_MASK(brightest_nearby), Span at) {
  const float8 share = shadow_share(detail, coarse, base);
  if (!brightest_nearby) return share;
  return mix(1.0f, share, white_nearby(MASK_SHARE(brightest_nearby, 1.0f)));
}

// detail_layer = expanded coarse_layer + boost * share * detail, where share =
// shadow_share_beside_white(): without a map, the shadows are held everywhere.
kernel void kernel_expand_detail_to_base(global const half* coarse_layer, global half* detail_layer,
                                         global const half* base, ANY_MASK(brightest_nearby),
                                         float boost, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 coarse = expand_next_level(coarse_layer, DEPTH_16F, at);
  const float8 detail = load(detail_layer, at);
  const float8 share =
      shadow_share_beside_white(detail, coarse, load(base, at), MASK_OF(brightest_nearby), at);
  store(detail_layer, at, coarse + boost * share * detail);
}

// The front camera's reference at its two finest levels. It comes lifted by 1 / scale^2, the gain
// that `scale` damps its detail for, and is weighed at its level as it came, as its weight maps
// weigh it on the coarser levels: weighed as lifted, it would hand the fine detail of its
// mid-tones to the darker frames, which show that detail fainter and, resampled onto the
// reference, softer. The lift saturates, and where it carries the reference to white the lifted
// frame holds nothing but white; the reference as it came, `came`, still shows its texture there,
// and its level and its detail, brought to the lift, are read from it instead.
// A sky so far over white that the middle frame nears clipping it too spills a few pixels over a
// thin dark thing before it, a cable or a twig, and leaves it pale in the reference, where the
// darker frames show it dark. So the reference is weighed as `brightest` would be, the lower of its
// and the middle frame's brightest pixel nearby, as far as that nears white: level and white are
// raised towards it by smooth_ramp(nearing_white, white, brightest).
typedef struct {
  float8 level;   // as it came
  float8 white;   // how near white: lifted where the lift keeps it below, else as it came
  float8 detail;  // lifted
} FrontReference;

INLINE FrontReference front_reference(global const uchar* down, global const uchar* up,
                                      global const uchar* came_down, global const uchar* came_up,
                                      global const uchar* brightest, float scale,
                                      float nearing_white, float white, Span at) {
  const float8 lifted = load(down, at);
  const float8 came = load(came_down, at);
  const float8 clipped = smooth_ramp(235, 255, lifted);
  const float lift = 1 / (scale * scale);
  const float8 nearby = load(brightest, at);
  const float8 beside_white = smooth_ramp(nearing_white, white, nearby);
  FrontReference ref;
  ref.level = mix(lifted * (scale * scale), came, clipped);
  ref.level = mix(ref.level, max(ref.level, nearby), beside_white);
  ref.white = mix(lifted, came, clipped);
  ref.white = mix(ref.white, max(ref.white, nearby), beside_white);
  ref.detail = mix(level_detail(lifted, up, at), lift * level_detail(came, came_up, at), clipped);
  return ref;
}

#define FRONT_REFERENCE                                                               \
  global const uchar *down2, global const uchar *up2, global const uchar *came_down2, \
      global const uchar *came_up2, global const uchar *brightest2, float scale,      \
      float nearing_white, float white

// The front camera's finest level comes from the brightest frame that is not clipped: frame 2
// takes the share min(lut2[level], 1 - smooth_ramp(235, 255, white)) of front_reference(), frame 1
// lut1[down1] of what is left, and frame 0 the rest. The two darker frames count only as far as
// they are plausible beside frame 2 as it is lifted.
kernel void kernel_laplace_weighted_add_3s_front_bottom_8u(
    global const uchar* down0, global const uchar* up0, global const uchar* down1,
    global const uchar* up1, FRONT_REFERENCE, global const half* lut1, global const half* lut2,
    global half* ret, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 level1 = load(down1, at);
  const float8 level2 = load(down2, at);
  const float8 level0 = load(down0, at);
  float8 detail = plausibility(level0, level2) * level_detail(level0, up0, at);
  detail = mix(detail, level_detail(level1, up1, at),
               min(lookup(lut1, level1), 1.0f) * plausibility(level1, level2));
  const FrontReference ref = front_reference(down2, up2, came_down2, came_up2, brightest2, scale,
                                             nearing_white, white, at);
  const float8 share2 = min(lookup(lut2, ref.level), 1 - smooth_ramp(235, 255, ref.white));
  detail = mix(detail, scale * ref.detail, share2);
  store(ret, at, detail);
}

// The front camera's level 1: ret = sum(w_k * gain_k * detail_k) / sum(w_k), with w_k =
// lut_k[down_k] for the two darker frames and lut2[level] of front_reference() for frame 2, whose
// detail is damped by `scale`.
kernel void kernel_laplace_weighted_add_3s_front_8u(
    global const uchar* down0, global const uchar* up0, global const half* lut0,
    global const uchar* down1, global const uchar* up1, global const half* lut1, FRONT_REFERENCE,
    global const half* lut2, global half* ret, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  FrameBlend blend = {.darkest = (float8)255};
  add_frame(&blend, down0, up0, lut0, NULL, NULL, 1.0f, 1.0f, false, 1.0f, at);
  add_frame(&blend, down1, up1, lut1, NULL, NULL, 1.0f, 1.0f, false, 1.0f, at);
  const FrontReference ref = front_reference(down2, up2, came_down2, came_up2, brightest2, scale,
                                             nearing_white, white, at);
  const float8 weight = exposure_weight(lut2, ref.level, 1.0f);
  blend.detail += weight * scale * ref.detail;
  blend.weight += weight;
  store(ret, at, blend.detail / blend.weight);
}

// The second phase blends the reference with the first phase's fused luma.
#define SECOND_PHASE_SOURCES                                                                      \
  global const uchar *ref_down, global const uchar *ref_up, global const half *ref_lut,           \
      global const uchar *fused_down, global const uchar *fused_up, global const half *fused_lut, \
      int favour_fused, float ref_gain

typedef struct {
  float8 detail;
  float8 base;  // what it stood on: the two sources' next coarser levels, expanded, mixed alike
} SecondPhaseDetail;

INLINE SecondPhaseDetail second_phase_blend(SECOND_PHASE_SOURCES, Span at) {
  const float8 ref = load(ref_down, at);
  const float8 fused = load(fused_down, at);
  const float8 share =
      reference_share(exposure_weight(ref_lut, ref, 1.0f), exposure_weight(fused_lut, fused, 1.0f),
                      ref, fused, favour_fused);
  const float8 ref_coarse = ref_up ? expand_next_level(ref_up, DEPTH_8U, at) : 0.0f;
  const float8 fused_coarse = fused_up ? expand_next_level(fused_up, DEPTH_8U, at) : 0.0f;
  SecondPhaseDetail blend;
  blend.detail = mix(fused - fused_coarse, ref_gain * (ref - ref_coarse), share);
  blend.base = mix(fused_coarse, ref_coarse, share);
  return blend;
}

#define SECOND_PHASE_DETAIL                                                                    \
  second_phase_blend(ref_down, ref_up, ref_lut, fused_down, fused_up, fused_lut, favour_fused, \
                     ref_gain, at)                                                             \
      .detail

// ret = the two details, mixed by the reference_share() of ref_lut[ref] and fused_lut[fused].
kernel void kernel_laplace_weighted_add_2s_8u(SECOND_PHASE_SOURCES, global half* ret, int width,
                                              int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  store(ret, at, SECOND_PHASE_DETAIL);
}

// down - expanded up, for levels of any depth; without `up`, down itself.
INLINE float8 detail_of(global const void* down, global const void* up, int depth, Span at) {
  const float8 level = load(down, depth, at);
  return up ? level - expand_next_level(up, depth, at) : level;
}

// ret += scale * weight * detail
INLINE void add_weighted_detail(global half* ret, global const half* weight, float scale,
                                float8 detail, Span at) {
  store(ret, at, load(ret, at) + scale * load(weight, at) * detail);
}

// ret += scale * weight * lut[src_y] * (down - expanded up); `up` and the table are optional.
kernel void kernel_laplace_mad(global const void* down, global const void* up, int depth,
                               global const uchar* src_y, global const half* lut,
                               global const half* weight, float scale, global half* ret, int width,
                               int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  float8 detail = detail_of(down, up, depth, at);
  if (lut) detail *= lookup(lut, load(src_y, at));
  add_weighted_detail(ret, weight, scale, detail, at);
}

// kernel_laplace_mad with the table and then without it and with `plain_weight`, from one detail:
//   ret += scale * weight * lut[src_y] * detail;  ret += scale * plain_weight * detail
// The first sum is stored before the second is added, so that it rounds as it does between two
// launches.
kernel void kernel_laplace_mad_twice(global const void* down, global const void* up, int depth,
                                     global const uchar* src_y, global const half* lut,
                                     global const half* weight, global const half* plain_weight,
                                     float scale, global half* ret, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 detail = detail_of(down, up, depth, at);
  add_weighted_detail(ret, weight, scale, detail * lookup(lut, load(src_y, at)), at);
  add_weighted_detail(ret, plain_weight, scale, detail, at);
}

// ---- The finest level is never stored either: these kernels add it to the expanded half-size
// result `ret_y` and write the finished 8-bit luma. `dst` may be one of their full-size inputs.

// 0 for detail well below `noise` levels, and 1 for an edge.
INLINE float8 edge_share(float8 detail, float noise) {
  const float8 power = detail * detail;
  return power / (power + noise * noise);
}

// Multiplies edges by `boost`, and leaves detail of the size of noise as it is.
INLINE float8 boost_edges(float8 detail, float boost) {
  return detail * (1 + (boost - 1) * edge_share(detail, 3));
}

// Multiplies detail of the size of low-light noise by `gain`, and leaves edges as they are.
INLINE float8 damp_noise(float8 detail, float gain) {
  return gain == 1 ? detail : detail * mix((float8)gain, 1.0f, edge_share(detail, 5));
}

// dst = (expanded ret_y + detail) * (1 + mul) + offset, rolled off towards white and black. The
// detail is that of kernel_laplace_weighted_add, boosted and damped; with a map of the brightest
// frame's brightest pixels nearby, of any size, its shadows beside a white are brought to expanded
// ret_y as in kernel_expand_detail_to_base. If there is such a table, the weights of all frames
// but the darkest are multiplied by lut_lap[y1_dilate]. If there is a map `detail_map2`, of any
// size, frame 2's detail is multiplied by detail_map2 / 255.
kernel void kernel_PyrUp_add_laplace(BLENDED_FRAMES, global const half* ret_y, float boost,
                                     global const uchar* y1_dilate, global const half* lut_lap,
                                     float noise_gain, ANY_MASK(detail_map2),
                                     ANY_MASK(brightest_nearby), float mul, float offset,
                                     global uchar* dst, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 away_from_lights = lut_lap ? lookup(lut_lap, load(y1_dilate, at)) : 1.0f;
  BLEND_FRAMES_BY(blend, away_from_lights, false, MASK_SHARE(detail_map2, 1.0f));
  const float8 coarse = expand_next_level(ret_y, DEPTH_16F, at);
  float8 detail = damp_noise(boost_edges(blend.detail / blend.weight, boost), noise_gain);
  if (brightest_nearby) {
    detail *= shadow_share_beside_white(detail, coarse, blend.base / blend.weight,
                                        MASK_OF(brightest_nearby), at);
  }
  const float8 fused = (coarse + detail) * (1 + mul) + offset;
  store(dst, at, roll_off_shadows(roll_off_highlights(fused, blend.darkest), blend.brightest));
}

// min(value, limit) for a limit above 0, with the corner rounded off; 0 and below are left alone.
INLINE float8 soft_limit(float8 value, float8 limit) {
  const float8 rounding = min(limit, 24.0f);
  const float8 overlap = max(rounding - fabs(value - limit), 0.0f);
  return min(value, limit) - overlap * overlap / (4 * rounding + WEIGHT_EPSILON);
}

// The second phase draws the tones back towards the reference. It may lift a highlight, but what
// the first phase kept short of white stays so, bent off only within 4 levels of white: a cap on
// the lift would flatten all the detail that the dark frame gave a bright sky. Of the room that the
// first phase left above black, it may use up a fifth and no more.
INLINE float8 keep_first_phase_range(float8 second, float8 first) {
  const float spare = 0.2f;
  const float8 high = 255 - bend_away_from_zero(255 - second, 255 - first, 4, 0.3f);
  return first - soft_limit(first - high, spare * first);
}

// A white whose texture the darker frames held stands, after the second phase, on a base at or
// above white, and its finest detail would be bent flat against it. The base under such a white
// comes down by the room that its detail needs, measured at full size and then spread and blurred
// so that the base comes down smoothly under the whole white, not under each grain of its texture.
#define ROOM_TOP 248.0f  // below it the detail is not bent
#define MOST_ROOM 48.0f

// 1 where the first phase kept a value short of white, as it does wherever a darker frame showed
// detail, and 0 where it is white: a light that every frame clips gives no room and takes none.
INLINE float8 held_below_white(float8 first) { return 1 - smooth_ramp(251, 254.5f, first); }

INLINE float8 second_phase_base(global const half* ret_y, Span at) {
  return expand_next_level(ret_y, DEPTH_16F, at);
}

// room = min(48, max(0, expanded ret_y + detail - max(248, fused_down)))
//        * smooth_ramp(1, 4, |detail|) * held_below_white(fused_down),
// where detail = boost_edges(second-phase detail): how far the second phase would lift the
// finished value past 248 and past the first phase's own, where the detail is more than noise.
kernel void kernel_highlight_room_2frame(SECOND_PHASE_SOURCES, global const half* ret_y,
                                         float boost, global uchar* room, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 first = load(fused_down, at);
  const float8 detail = boost_edges(SECOND_PHASE_DETAIL, boost);
  const float8 passing = second_phase_base(ret_y, at) + detail - max(first, ROOM_TOP);
  store(room, at,
        min(max(passing, 0.0f), MOST_ROOM) * smooth_ramp(1, 4, fabs(detail)) *
            held_below_white(first));
}

// The white comes down by its room, and what lies beside it, such as the rock beside the snow, by
// the square of its share of white: mid-tones, which a moved lamp's room can reach over the room's
// spread, are hardly darkened, and a dark ring cannot form around a bright thing.
INLINE float8 make_room(float8 base, float8 room, float8 first) {
  const float8 share = clamp(base * (1 / ROOM_TOP), 0.0f, 1.0f);
  return base - room * share * share * held_below_white(first);
}

// dst = make_room(expanded ret_y, room, fused_down) + boost_edges(second-phase detail), kept within
// the first phase's range. `room`, 8-bit of any size, is optional. With a map of the brightest
// frame's brightest pixels nearby, of any size, the detail's shadows beside a white are brought to
// expanded ret_y as in kernel_expand_detail_to_base.
kernel void kernel_PyrUp_add_laplace_2frame(SECOND_PHASE_SOURCES, global const half* ret_y,
                                            float boost, ANY_MASK(room), ANY_MASK(brightest_nearby),
                                            global uchar* dst, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 first = load(fused_down, at);
  const float8 coarse = second_phase_base(ret_y, at);
  const float8 base = make_room(coarse, MASK_SHARE(room, 0.0f) * 255, first);
  const SecondPhaseDetail blend = second_phase_blend(
      ref_down, ref_up, ref_lut, fused_down, fused_up, fused_lut, favour_fused, ref_gain, at);
  float8 detail = boost_edges(blend.detail, boost);
  if (brightest_nearby) {
    detail *= shadow_share_beside_white(detail, coarse, blend.base, MASK_OF(brightest_nearby), at);
  }
  store(dst, at, keep_first_phase_range(base + detail, first));
}
