// What the blend drivers do to a half-float level of the fused luma while they collapse it.

// detail_layer = coarse_layer + boost * detail_layer, less its dark halo. Beside a bright area, a
// negative detail can take a shadow below the reference itself. Where the reference is darker than
// `thre`, only the share `shrink` of that undershoot is kept.
kernel void kernel_decay_laplace_detail(global const half* coarse_layer, global half* detail_layer,
                                        global const uchar* ev0_layer, float shrink, float boost,
                                        float thre, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 ev0 = load(ev0_layer, at);
  const float8 detail = boost * load(detail_layer, at);
  const float8 level = load(coarse_layer, at) + detail;
  const float8 undershoot = max(min(ev0 - level, -detail), 0.0f);
  const float8 darkness = 1 - smooth_ramp(0.5f * thre, thre, ev0);
  store(detail_layer, at, level + undershoot * darkness * (1 - clamp(shrink, 0.0f, 1.0f)));
}

// Where the reference clips, a blend's level takes its detail from the darker frames, which show
// the sky fainter than the coarser levels brightened it: beside a dark thing, whose deep detail the
// coarser levels spread into the sky, the sky's own detail, which brightens it, is too faint to
// make up for it. So detail above 0 is raised by coarse_layer / base_layer, at most `most`, as far
// as the reference nears white, but not above `ceiling_layer`, the sky around it, nor where it
// came above it.
kernel void kernel_lift_detail_to_coarse(global const half* coarse_layer, global half* detail_layer,
                                         global const half* base_layer,
                                         global const uchar* ev0_layer,
                                         global const half* ceiling_layer, float most, int width,
                                         int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 coarse = load(coarse_layer, at);
  const float8 detail = load(detail_layer, at);
  float8 lift = clamp(coarse / max(load(base_layer, at), 1.0f), 1.0f, most);
  lift = mix(1.0f, lift, smooth_ramp(224, 248, load(ev0_layer, at)));
  const float8 headroom = max(detail, load(ceiling_layer, at) - coarse);
  store(detail_layer, at, select(detail, min(lift * detail, headroom), detail > 0));
}

// dst = mix(dst, src, min(1, lut[src] * dst_lut[dst] * mask / 255 * weight)). The last three
// factors are optional.
kernel void kernel_mix_exposure(global half* dst, global const uchar* src, global const half* lut,
                                global const half* dst_lut, global const uchar* mask,
                                global const half* weight, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 fused = load(dst, at);
  const float8 level = load(src, at);
  float8 share = lookup(lut, level) * mask_trust(mask, at);
  if (dst_lut) share *= lookup(dst_lut, fused);
  if (weight) share *= load(weight, at);
  store(dst, at, mix(fused, level, min(share, 1.0f)));
}

// v = line 0 of v below node_0, line 2 above node and line 1 between them; not clamped.
kernel void kernel_PWL_lighten(global half* dst, float slope_0, float intercept_0, float slope1,
                               float intercept1, float slope2, float intercept2, float node_0,
                               float node, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 v = load(dst, at);
  const float8 lower = v < node_0 ? slope_0 * v + intercept_0 : slope1 * v + intercept1;
  store(dst, at, v > node ? slope2 * v + intercept2 : lower);
}

// A tone curve that flattened a level's bright tones hands back their shading: the detail of
// `before`, the level as it was before the curve, over an edge-keeping blur of it. The blur is
// sum(w * b) / sum(w) over the pixels b of `before` within `radius` of the pixel b0 whose offsets
// across and down are multiples of `step`, the image mirrored at its edges, with
// w = exp(-distance^2 / space_spread - (b - b0)^2 / range_spread). Then
// level += smooth_ramp(above, above + rising, b0) * lost[floor(b0)] * (b0 - blur)
//          * (1 - smooth_ramp(white_from, white_at, level)),
// where `lost` holds, for each level, the share of its contrast that the curve took (half floats).
kernel void kernel_keep_highlight_shading(global half* level, global const half* before,
                                          global const half* lost, float above, float rising,
                                          float white_from, float white_at, int radius, int step,
                                          float space_spread, float range_spread, int width,
                                          int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 centre = load(before, at);
  const float8 counts = smooth_ramp(above, above + rising, centre);
  if (!any(counts > 0.0f)) return;
  float8 sum = 0, weights = 0;
  for (int dy = -radius; dy <= radius; dy += step) {
    const int across = (int)sqrt((float)(radius * radius - dy * dy)) / step * step;
    for (int dx = -across; dx <= across; dx += step) {
      const float8 b = load_reflected(before, shifted(at, dx, dy));
      const float8 tone_step = b - centre;
      const float8 w =
          exp(-(float)(dx * dx + dy * dy) / space_spread - tone_step * tone_step / range_spread);
      sum += w * b;
      weights += w;
    }
  }
  const float8 kept = counts * lookup(lost, floor(centre)) * (centre - sum / weights);
  const float8 value = load(level, at);
  store(level, at, value + kept * (1 - smooth_ramp(white_from, white_at, value)));
}

// A tone lift made on a coarse level reaches each finer pixel as the lift of the blur around it.
// Where a pixel stands brighter than that blur, by `from` to `to` levels, beside an edge of the
// coarse level (`edge`, 0 to 1), it is lifted no more than its own value would be:
// level += brighter * edge * min(lift_table[own] - lift, 0), where own = level - lift is the pixel
// as it would be without the lift and brighter = smooth_ramp(from, to, own - coarse).
// With a `reference` (8-bit), a pixel that stands darker than that blur, by `from` to `to` levels,
// is lifted to no more than `margin` levels above the reference, unless it stood higher without the
// lift: a dark line on a bright ground takes the ground's lift, and the reference shows how far it
// may rise. Where the reference clips, that is above white.
kernel void kernel_own_lift_at_edges(global half* level, global const half* coarse,
                                     global const half* edge, global const half* lift,
                                     global const half* lift_table, global const uchar* reference,
                                     float from, float to, float margin, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 value = load(level, at);
  const float8 blur_lift = load(lift, at);
  const float8 own = value - blur_lift;
  const float8 blur = load(coarse, at);
  const float8 brighter = smooth_ramp(from, to, own - blur) * load(edge, at);
  const float8 lifted = value + brighter * min(lookup_smooth(lift_table, own) - blur_lift, 0.0f);
  if (!reference) {
    store(level, at, lifted);
    return;
  }
  const float8 ceiling = max(own, load(reference, at) + margin);
  store(level, at, lifted - smooth_ramp(from, to, blur - own) * max(lifted - ceiling, 0.0f));
}

// v = lut[v], linear between the entries 0 to `last` and constant beyond them.
kernel void kernel_lut_curve(global half* image, global const half* lut, int last, int width,
                             int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 v = load(image, at);
  const float8 below = floor(v);
  store(image, at, mix(lookup(lut, below, last), lookup(lut, below + 1, last), v - below));
}
