// Rules on exposure that the weight, luma and chroma kernels of the fusion share.

// The least that a table, and then a mask, leaves of a weight. Where all tables give 0 the trusted
// frames count alike, and where no frame is trusted all do.
#define LEAST_TABLE_WEIGHT 1e-8f
#define LEAST_WEIGHT 1e-14f

// 0 up to `from`, 1 from `to` on, and smooth between them.
INLINE float8 smooth_ramp(float from, float to, float8 x) {
  const float8 t = clamp((x - from) * (1 / (to - from)), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// How far a mask trusts its frame, 0 to 1. A missing mask trusts it fully.
INLINE float8 mask_trust(global const uchar* mask, Span at) {
  return mask ? load(mask, at) * (1.0f / 255) : 1.0f;
}

// A mask of any size as 0 to 1, or `absent` without one.
INLINE float8 mask_share(global const uchar* mask, int width, int height, Span at, float absent) {
  return mask ? sample_map(mask, width, height, at) * (1.0f / 255) : absent;
}

// The parameters of an optional 8-bit mask of any size, and its value.
#define ANY_MASK(name) global const uchar *name, int name##_width, int name##_height
#define MASK_SHARE(name, absent) mask_share(name, name##_width, name##_height, at, absent)
// Such a mask passed on to a function that takes ANY_MASK().
#define MASK_OF(name) name, name##_width, name##_height

// Even six stops down, what one frame clips is not black in another. Where it is, that frame shows
// something that has moved, and this falls from 1 to 0.
INLINE float8 plausibility(float8 level, float8 brightest) {
  return 1 - smooth_ramp(208, 248, brightest) * (1 - smooth_ramp(20, 52, level));
}

INLINE float8 exposure_weight(global const half* lut, float8 level, float8 trust) {
  return (lookup(lut, level) + LEAST_TABLE_WEIGHT) * trust + LEAST_WEIGHT;
}

// Keeps a value from reaching 0 where a frame shows that it lies `evidence` levels above 0. With
// knee = evidence, softly limited to `highest_knee`, all values below the knee are bent by
// t / sqrt(1 + t^2) towards kept * knee, so that even the lowest show the frame's detail. Values
// from `evidence` up stay as they are.
INLINE float8 bend_away_from_zero(float8 value, float8 evidence, float highest_knee, float kept) {
  const float8 excess = evidence * evidence * (1 / (highest_knee * highest_knee));
  const float8 knee = evidence / sqrt(sqrt(1 + excess * excess));
  const float8 room = (1 - kept) * knee;
  const float8 below = max(knee - value, 0.0f);
  return max(value, knee) - room * below / sqrt(room * room + below * below + WEIGHT_EPSILON);
}

// The blend may overshoot white where the darkest frame still shows detail, and undershoot black
// where the brightest does. These roll it off instead of clipping it. The highlights' knee lies
// within 10 levels of white, since below it the darkest frame's detail is what a highlight shows:
// a wider knee would bend a bright sky's detail towards grey and flatten it. Half the knee is kept,
// so an overshoot ends about 5 levels short of white, in the order of its values.
INLINE float8 roll_off_highlights(float8 fused, float8 darkest) {
  return 255 - bend_away_from_zero(255 - fused, 255 - darkest, 10, 0.5f);
}

INLINE float8 roll_off_shadows(float8 fused, float8 brightest) {
  return bend_away_from_zero(fused, brightest, 24, 0.35f);
}

// The share of the reference when it is blended once more with the fused luma. With
// `favour_fused`, the fused luma counts as well exposed wherever it has pulled the reference down.
INLINE float8 reference_share(float8 ref_weight, float8 fused_weight, float8 ref, float8 fused,
                              int favour_fused) {
  if (favour_fused) fused_weight = mix(fused_weight, 1.0f, smooth_ramp(0, 48, ref - fused));
  return ref_weight / (ref_weight + fused_weight);
}
