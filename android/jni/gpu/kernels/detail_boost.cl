// detail += (boost - 1) * (the part of detail beyond +-noise), by at most `limit` either way
kernel void kernel_boost_detail(global void* detail, int depth, float boost, float noise,
                                float limit, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 value = load(detail, depth, at);
  const float8 growth = (boost - 1.0f) * (value - clamp(value, -noise, noise));
  store(detail, depth, at, value + clamp(growth, -fabs(limit), fabs(limit)));
}
