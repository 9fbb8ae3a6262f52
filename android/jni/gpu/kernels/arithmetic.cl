// Arithmetic between images of one size, which are of the given depth unless declared otherwise.

// dst = a * a_weight + b * b_weight + plus. Where all three hold bytes, the launch is over
// strips(), else over spans().
kernel void kernel_weighted_sum(global const void* a, float a_weight, global const void* b,
                                int b_depth, float b_weight, float plus, global void* dst,
                                int depth, int width, int height) {
  if (depth != DEPTH_8U || b_depth != DEPTH_8U) {
    const Span at = this_span(width, height);
    if (outside(at)) return;
    store(dst, depth, at, load(a, depth, at) * a_weight + load(b, b_depth, at) * b_weight + plus);
    return;
  }
  const Span strip = this_strip(width, height);
  if (outside(strip)) return;
  if (LIKELY(is_whole_strip(strip))) {
    const int first = strip.y * width + strip.x;
    Strip sum = read_strip((global const uchar*)a + first);
    const Strip other = read_strip((global const uchar*)b + first);
#pragma unroll
    for (int k = 0; k < SPANS_A_STRIP; ++k)
      sum.span[k] = sum.span[k] * a_weight + other.span[k] * b_weight + plus;
    return write_strip((global uchar*)dst + first, sum);
  }
  EACH_SPAN_OF(strip, at,
               store(dst, depth, at,
                     load(a, depth, at) * a_weight + load(b, b_depth, at) * b_weight + plus));
}

// dst = a * b * scale, plus what dst held if `accumulate`
kernel void kernel_mul(global const void* a, global const void* b, float scale, int accumulate,
                       global void* dst, int depth, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 product = load(a, depth, at) * load(b, depth, at) * scale;
  store(dst, depth, at, accumulate ? product + load(dst, depth, at) : product);
}

// dst = a / b, or 1 where b is 0, within the range of half floats
kernel void kernel_divide(global const void* a, global const void* b, global void* dst, int depth,
                          int width, int height) {
  const float kLargestHalf = 65504.0f;
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 divisor = load(b, depth, at);
  const int8 undefined = divisor == 0.0f;
  const float8 quotient = (undefined ? 1.0f : load(a, depth, at)) / (undefined ? 1.0f : divisor);
  store(dst, depth, at, clamp(quotient, -kLargestHalf, kLargestHalf));
}

// dst = a * share + b * (1 - share), with share = alpha * alpha_scale
kernel void kernel_alpha_blending(global const void* a, global const void* b,
                                  global const void* alpha, int alpha_depth, float alpha_scale,
                                  global void* dst, int depth, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 share = load(alpha, alpha_depth, at) * alpha_scale;
  store(dst, depth, at, mix(load(b, depth, at), load(a, depth, at), share));
}

// dst = line below `knee`, and knee + t / (1 + bend * t) with t = line - knee above it, where
// line = src * gain - minus: a shoulder that starts with the line's slope; but src * toe_gain
// where src < toe.
kernel void kernel_gain_with_shoulder(global const half* src, float gain, float minus, float knee,
                                      float bend, float toe, float toe_gain, global half* dst,
                                      int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 value = load(src, at);
  const float8 line = value * gain - minus;
  const float8 above = fmax(line - knee, 0.0f);
  const float8 shouldered = line - above + above / (1 + bend * above);
  store(dst, at, select(shouldered, value * toe_gain, isless(value, toe)));
}

// level = knee + t / (1 + bend * t) above `knee`, with t = level - knee, where the bend takes
// each pixel's top, `top` stretched over the image but never below the pixel's own level, to
// white; a pixel whose top is within white keeps its level, unwritten.
kernel void kernel_shoulder_to_map(global half* level, global const half* top, int map_width,
                                   int map_height, float knee, int width, int height) {
  const float kWhite = 255.0f;
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 value = load(level, at);
  const float8 lifted = fmax(sample_map(top, map_width, map_height, at), value) - knee;
  const float8 room = kWhite - knee;
  if (all(lifted <= room)) return;  // the span is left as it is
  const float8 bend = lifted > room ? (lifted - room) / (lifted * room) : 0.0f;
  const float8 above = fmax(value - knee, 0.0f);
  store(level, at, value - above + above / (1 + bend * above));
}

// dst = a + lut[a] * (scale * b + plus)
kernel void kernel_add_new_16f(global const half* a, global const half* b, global half* dst,
                               global const half* lut, float scale, float plus, int width,
                               int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 base = load(a, at);
  store(dst, at, base + lookup_smooth(lut, base) * (scale * load(b, at) + plus));
}

// level += min(max(map, least[level]), most[level]), the map, of any size, stretched over the
// image
kernel void kernel_lift_by_map_within_tables(global half* level, global const half* map,
                                             int map_width, int map_height,
                                             global const half* least, global const half* most,
                                             int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 value = load(level, at);
  const float8 lift = fmax(sample_map(map, map_width, map_height, at), lookup_smooth(least, value));
  store(level, at, value + fmin(lift, lookup_smooth(most, value)));
}

// left = min(left, right)
kernel void kernel_min_16f_8u(global half* left, global const uchar* right, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  store(left, at, fmin(load(left, at), load(right, at)));
}

// level = max(level, floor[min(first, second)]), the table read between its entries
kernel void kernel_hold_above_darker(global half* level, global const uchar* first,
                                     global const uchar* second, global const half* floor,
                                     int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 darker = fmin(load(first, at), load(second, at));
  store(level, at, fmax(load(level, at), lookup_smooth(floor, darker)));
}

// Where the darkest frame holds the light, a level's rise above from = max(around, knee) is bent
// under the ceiling: with room = max(ceiling - from, 0), the rise passes unbent up to
// straight = unbent * room, and what it rises past that, past, is bent into what is left of the
// room, left = room - straight, as left * tanh(past / left), which keeps the rise's slope where the
// bend begins and never reaches the ceiling. The darkest frame holds the light by
// 1 - smooth_ramp(held_from, held_to, darkest), and the level moves by that share of the bend.
// `around` is a map of any size, stretched over the image.
kernel void kernel_bend_rise_under(global half* level, global const float* around, int around_width,
                                   int around_height, global const uchar* darkest, float knee,
                                   float ceiling, float unbent, float held_from, float held_to,
                                   int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 value = load(level, at);
  const float8 from = fmax(sample_map(around, around_width, around_height, at), knee);
  const float8 room = fmax(ceiling - from, 0.0f);
  const float8 straight = unbent * room;
  const float8 past = fmax(value - from - straight, 0.0f);
  const float8 left = room - straight;
  const float8 bend = past - left * tanh(past / fmax(left, 1e-3f));
  const float8 held = 1 - smooth_ramp(held_from, held_to, load(darkest, at));
  store(level, at, value - held * bend);
}

// negative = min(src, 0) and positive = max(src, 0)
kernel void kernel_calc_neg_pos(global const half* src, global half* negative,
                                global half* positive, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 value = load(src, at);
  store(negative, at, fmin(value, 0.0f));
  store(positive, at, fmax(value, 0.0f));
}
