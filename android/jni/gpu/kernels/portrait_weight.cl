// dst = lut[src] * (conf + (1 - conf) * mask / 255)
kernel void kernel_calc_weight_with_mask(global const uchar* src, global half* dst,
                                         global const half* lut, global const uchar* mask,
                                         int mask_width, int mask_height, float conf, int width,
                                         int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 portrait = sample_map(mask, mask_width, mask_height, at) / 255.0f;
  store(dst, at, lookup(lut, load(src, at)) * (conf + (1.0f - conf) * portrait));
}

// With t = trust / 255, the trust stretched over the image, own holding a weight of 0 to 1 and
// other taking what is left of 1, both are weighed by what the other frame may be trusted with and
// normalised to a sum of 1: other = (1 - own) t / ((1 - own) t + own), own = 1 - other.
kernel void kernel_share_with_trust(global half* own, global half* other, ANY_MASK(trust),
                                    int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 own_weight = load(own, at);
  const float8 rest = (1 - own_weight) * MASK_SHARE(trust, 1);
  const float8 share = rest / max(rest + own_weight, LEAST_WEIGHT);
  store(other, at, share);
  store(own, at, 1 - share);
}
