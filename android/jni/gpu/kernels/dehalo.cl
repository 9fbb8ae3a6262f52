// A single dark frame has no halos, so it shows what the fused highlights should look like.

// fused = mix(fused, aligned, share), where `aligned` is the dark frame shifted to the fused
// highlights' level `b`. With v the lower of the two, the share is lut[v], or 1 from `b` up, times
// dark_mask, weight and 1 - portrait where they are given. v is raised towards the lower of
// `fused_nearby` and `aligned_nearby`, the brightest of each in 7 x 7 pixels, by at most 8 levels:
// a share that rose and fell with the texture of a sky would flatten it wherever the two differ.
// Raised only, the bright side of an edge keeps its own share, and the dark side gains little.
// Where `light` is given, v is its level instead, and the nearby images are not read.
kernel void kernel_dehalo_shifted(global uchar* fused, global const uchar* aligned,
                                  global const uchar* fused_nearby,
                                  global const uchar* aligned_nearby, global const uchar* light,
                                  float b, global const half* lut, global const uchar* dark_mask,
                                  global const half* weight, ANY_MASK(portrait), int width,
                                  int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float texture_span = 8;
  const float8 own = load(fused, at);
  const float8 target = load(aligned, at);
  float8 level;
  if (light) {
    level = load(light, at);
  } else {
    const float8 lower = min(own, target);
    const float8 nearby = min(load(fused_nearby, at), load(aligned_nearby, at));
    level = lower + clamp(nearby - lower, 0.0f, texture_span);
  }
  float8 share = level >= b ? 1.0f : lookup(lut, level);
  share *= mask_trust(dark_mask, at) * (1 - MASK_SHARE(portrait, 0));
  if (weight) share *= load(weight, at);
  store(fused, at, mix(own, target, clamp(share, 0.0f, 1.0f)));
}

// The levels on either side of the fused level over which the curve is read: its mean over
// 2 * CURVE_REACH + 1 entries, and its slope from one end to the other.
#define CURVE_REACH 4

// The mean of `curve` over the entries within CURVE_REACH of `level`, narrowed to stay within the
// table.
INLINE float8 curve_near(global const uchar* curve, float8 level) {
  const float8 reach = min(min(level, 255 - level), (float)CURVE_REACH);
  float8 sum = lookup(curve, level), count = 1;
  for (int k = 1; k <= CURVE_REACH; ++k) {
    const float8 within = step((float)k, reach);
    sum += within * (lookup(curve, level - k) + lookup(curve, level + k));
    count += 2 * within;
  }
  return sum / count;
}

// `curve` takes the fused levels to the dark frame's, so halo = curve[fused] - dark is what the
// fusion has added locally, in the dark frame's levels. It comes off in the fused levels, divided
// by the curve's slope where that is steeper than 1:
//   fused -= share * halo / max(slope, 1) / (1 + (halo / 16)^2)
// with the slope taken over CURVE_REACH levels on either side of the fused level; a large
// difference is movement, not a halo. Undivided, a halo that grows along a smooth ramp would turn
// the ramp down. curve[fused] is the table's mean over those levels: the table holds whole levels,
// and at an entry where a smooth curve's rounding steps up by one, a whole band of a smooth sky
// would lose a level more. With v the lower of curve[fused] and dark, the share is the largest of
// the three bands at v, or 1 where the fused level is above `b`, times the mask.
kernel void kernel_dehalo_curve(global uchar* fused, global const uchar* dark, float b,
                                global const uchar* curve, global const half* lut0,
                                global const half* lut1, global const half* lut2,
                                global const uchar* dark_mask, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float widest_halo = 16;
  const float8 own = load(fused, at);
  const float8 seen = load(dark, at);
  const float8 expected = curve_near(curve, own);
  const float8 lower = min(expected, seen);
  const float8 band = max(max(lookup(lut0, lower), lookup(lut1, lower)), lookup(lut2, lower));
  const float8 share = (own > b ? 1.0f : band) * mask_trust(dark_mask, at);
  const float8 halo = expected - seen;
  const float8 slope = (lookup(curve, own + CURVE_REACH) - lookup(curve, own - CURVE_REACH)) *
                       (1.0f / (2 * CURVE_REACH));
  const float8 in_fused_levels = halo / max(slope, 1.0f);
  store(fused, at,
        own - share * in_fused_levels / (1 + halo * halo * (1 / (widest_halo * widest_halo))));
}
