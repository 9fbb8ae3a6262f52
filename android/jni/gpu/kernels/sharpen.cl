// change = lut[src - blurred + 128]
kernel void kernel_sharpen_lut_diff(global const uchar* src, global const uchar* blurred,
                                    global uchar* change, global const uchar* lut, int width,
                                    int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  store(change, at, lookup(lut, load(src, at) - load(blurred, at) + 128.0f));
}

// dst = src - lut[src] * min(laplace, 0)
kernel void kernel_remove_blackline(global const uchar* src, global const half* laplace,
                                    global half* dst, global const half* lut, int width,
                                    int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 luma = load(src, at);
  store(dst, at, luma - lookup(lut, luma) * fmin(load(laplace, at), 0.0f));
}
