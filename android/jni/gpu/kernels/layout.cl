// Moving pixels about without changing them.

// u = the first channel of uv and v the second, for 8-bit and float images
kernel void kernel_splitUV(global const void* uv, global void* u, global void* v, int depth,
                           int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float16 pairs = depth == DEPTH_8U ? load_pairs((global const uchar*)uv, at)
                                          : load_pairs((global const float*)uv, at);
  store(u, depth, at, pairs.even);
  store(v, depth, at, pairs.odd);
}

// uv = the pairs (u, v), the inverse of kernel_splitUV
kernel void kernel_mergeUV(global void* uv, global const void* u, global const void* v, int depth,
                           int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float16 pairs = interleave(load(u, depth, at), load(v, depth, at));
  if (depth == DEPTH_8U) {
    store_pairs((global uchar*)uv, at, pairs);
  } else {
    store_pairs((global float*)uv, at, pairs);
  }
}

// dst is src with `border` copies of its edge all round.
kernel void kernel_copy_border_8u(global const uchar* src, global uchar* dst, int border, int width,
                                  int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const Span inner = span_at(at.x - border, at.y - border, width - 2 * border, height - 2 * border);
  store(dst, at, load(src, inner));
}
