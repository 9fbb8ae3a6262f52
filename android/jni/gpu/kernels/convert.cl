// dst = src * scale + shift, from any depth to any other. The width counts elements.
kernel void kernel_convert(global const void* src, int src_depth, global void* dst, int dst_depth,
                           float scale, float shift, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  store(dst, dst_depth, at, load(src, src_depth, at) * scale + shift);
}
