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
