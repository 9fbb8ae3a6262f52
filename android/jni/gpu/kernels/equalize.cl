// Contrast equalization of half-float images, by histograms with several bins to a grey level.

INLINE int8 fine_bin(float8 value, int bins_per_level, int bins) {
  return at_most(convert_int8(clamp(value * (float)bins_per_level, 0.0f, bins - 1.0f)), bins - 1);
}

// Work item i counts the rows i, i + threads, ... into row i of `counts`, which starts at zero.
kernel void kernel_calc_clhe_hist1(global const half* image, global int* counts, int bins_per_level,
                                   int bins, int threads, int width, int height) {
  if (outside(threads, 1)) return;
  global int* own = counts + get_global_id(0) * bins;
  for (int y = get_global_id(0); y < height; y += threads) {
    for (int x = 0; x < width; x += SPAN_LENGTH) {
      const int8 bin = fine_bin(load(image, span_at(x, y, width, height)), bins_per_level, bins);
#pragma unroll
      for (int lane = 0; lane < SPAN_LENGTH; ++lane) own[bin[lane]] += x + lane < width;
    }
  }
}

// hist[b] = the sum of column b of `counts`
kernel void kernel_calc_clhe_hist2(global const int* counts, global float* hist, int bins,
                                   int threads) {
  if (outside(bins, 1)) return;
  const int bin = get_global_id(0);
  int sum = 0;
  for (int row = 0; row < threads; ++row) sum += counts[row * bins + bin];
  hist[bin] = sum;
}

// image = table[the bin of (image limited to low..high) - low]
kernel void kernel_apply_clhe_wide(global half* image, float low, float high, int bins_per_level,
                                   global const float* table, int bins, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const int8 bin = fine_bin(fmin(load(image, at), high) - low, bins_per_level, bins);
  store(image, at, GATHER(table, bin));
}

// dst = 128 + (src - 128) * (1 + (ratio - 1) * discount)
kernel void kernel_equalize_uv(global const half* src, global const half* ratio, global half* dst,
                               float discount, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 gain = 1.0f + (load(ratio, at) - 1.0f) * discount;
  store(dst, at, scaled_about_neutral(load(src, at), gain));
}
