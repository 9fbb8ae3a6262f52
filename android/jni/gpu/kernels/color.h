// Full-range BT.601 colour, with the coefficients of neon/color.h, and access to NV12 frames.

#define NEUTRAL_CHROMA 128.0f

typedef struct {
  float8 b, g, r;
} Bgr;

// Chroma stored about 128, scaled about it by `gain`: grey stays grey, and a hue keeps its angle.
INLINE float8 scaled_about_neutral(float8 chroma, float8 gain) {
  return NEUTRAL_CHROMA + (chroma - NEUTRAL_CHROMA) * gain;
}
INLINE float16 scaled_about_neutral(float16 chroma, float16 gain) {
  return NEUTRAL_CHROMA + (chroma - NEUTRAL_CHROMA) * gain;
}

// How far each channel lies from the luma. Chroma is as stored: about 128.
INLINE Bgr chroma_to_bgr(float8 u, float8 v) {
  u -= NEUTRAL_CHROMA;
  v -= NEUTRAL_CHROMA;
  const Bgr distance = {1.773f * u, -0.344f * u - 0.714f * v, 1.403f * v};
  return distance;
}

// Clipped to 0..255.
INLINE Bgr yuv_to_bgr(float8 y, float8 u, float8 v) {
  const Bgr distance = chroma_to_bgr(u, v);
  const Bgr color = {clamp(y + distance.b, 0.0f, 255.0f), clamp(y + distance.g, 0.0f, 255.0f),
                     clamp(y + distance.r, 0.0f, 255.0f)};
  return color;
}

// How far the brighter of blue and green lies above the luma, for chroma about 0.
INLINE float8 blue_green_peak(float8 u, float8 v) {
  return max(1.773f * u, -0.344f * u - 0.714f * v);
}

// How far red lies above the luma.
INLINE float8 red_peak(float8 v) { return 1.403f * v; }

// How far the brightest of blue, green and red lies above the luma.
INLINE float8 chroma_peak(float8 u, float8 v) { return max(blue_green_peak(u, v), red_peak(v)); }

// The share of the chroma `u`, `v` (about 0) that a pixel at level `luma` keeps, so that its colour
// stays near the gamut: a clipped channel would turn its hue. Red may pass white further: near
// white a warm glow deepens to orange as the light falls off, and paled all the way into the gamut
// it would fade where it deepens, a ring around the sun. Clipped in red, the glow only yellows, as
// it does itself; a sky clipped in blue would turn cyan. A channel may reach as far as `shown`,
// the brightest channel that a frame showed there (0 where that is not known):
//   min(1, (top - luma) / max(blue, green), (red_top - luma) / red)
// with top = max(shown, 255 + 6) and red_top = max(shown, 255 + 20). 1 inside the gamut.
INLINE float8 gamut_fit(float8 u, float8 v, float8 luma, float8 shown) {
  const float gamut_slack = 6;
  const float red_slack = 20;
  const float8 room = max(shown, 255 + gamut_slack) - luma;
  const float8 red_room = max(shown, 255 + red_slack) - luma;
  return min(min(room / max(blue_green_peak(u, v), WEIGHT_EPSILON),
                 red_room / max(red_peak(v), WEIGHT_EPSILON)),
             1.0f);
}

INLINE float8 bgr_to_y(Bgr c) { return 0.114f * c.b + 0.587f * c.g + 0.299f * c.r; }
INLINE float8 bgr_to_u(Bgr c) { return (c.b - bgr_to_y(c)) * 0.564f + NEUTRAL_CHROMA; }
INLINE float8 bgr_to_v(Bgr c) { return (c.r - bgr_to_y(c)) * 0.713f + NEUTRAL_CHROMA; }

// Eight 2x2 blocks of luma: those that one span of the chroma plane serves. A kernel that writes
// both planes runs over the chroma plane's spans, with load_pairs() for the chroma and these.
// pixel[0] holds the top left of each block, then come top right, bottom left and bottom right.
typedef struct {
  float8 pixel[4];
} Blocks;

// A luma row of a chroma span, seen as a row of pairs.
INLINE Span block_row(Span chroma, int row) {
  return span_at(chroma.x, 2 * chroma.y + row, chroma.width, 2 * chroma.height);
}

#define DEFINE_BLOCK_ACCESS(T)                                                 \
  INLINE Blocks load_blocks(global const T* luma, Span chroma) {               \
    const float16 top = load_pairs(luma, block_row(chroma, 0));                \
    const float16 bottom = load_pairs(luma, block_row(chroma, 1));             \
    const Blocks blocks = {{top.even, top.odd, bottom.even, bottom.odd}};      \
    return blocks;                                                             \
  }                                                                            \
  INLINE void store_blocks(global T* luma, Span chroma, Blocks blocks) {       \
    store_pairs(luma, block_row(chroma, 0), blocks.pixel[0], blocks.pixel[1]); \
    store_pairs(luma, block_row(chroma, 1), blocks.pixel[2], blocks.pixel[3]); \
  }

DEFINE_BLOCK_ACCESS(uchar)
DEFINE_BLOCK_ACCESS(half)

INLINE float8 block_mean(Blocks blocks) {
  return 0.25f * (blocks.pixel[0] + blocks.pixel[1] + blocks.pixel[2] + blocks.pixel[3]);
}

// Spans of an interleaved 8-bit BGR image.

INLINE Bgr load_bgr(global const uchar* image, Span at) {
  const Span first = span_at(3 * at.x, at.y, 3 * at.width, at.height);
  const float16 p = (float16)(load(image, first), load(image, shifted(first, 8, 0)));
  const float8 q = load(image, shifted(first, 16, 0));
  const Bgr color = {(float8)(p.s0369, p.scf, q.s25), (float8)(p.s147a, p.sd, q.s036),
                     (float8)(p.s258b, p.se, q.s147)};
  return color;
}

INLINE void store_bgr(global uchar* image, Span at, Bgr c) {
  const Span first = span_at(3 * at.x, at.y, 3 * at.width, at.height);
  store(image, first, (float8)(c.b.s0, c.g.s0, c.r.s0, c.b.s1, c.g.s1, c.r.s1, c.b.s2, c.g.s2));
  store(image, shifted(first, 8, 0),
        (float8)(c.r.s2, c.b.s3, c.g.s3, c.r.s3, c.b.s4, c.g.s4, c.r.s4, c.b.s5));
  store(image, shifted(first, 16, 0),
        (float8)(c.g.s5, c.r.s5, c.b.s6, c.g.s6, c.r.s6, c.b.s7, c.g.s7, c.r.s7));
}

// The colour of a span of an NV12 frame's luma plane.
INLINE Bgr load_nv12(global const uchar* y, global const uchar* uv, Span at) {
  const float8 pairs = load(uv, span_at(at.x, at.y / 2, at.width, at.height / 2));
  return yuv_to_bgr(load(y, at), pairs.s00224466, pairs.s11335577);
}

// The mean colour of the 2x2 blocks of a BGR image that a chroma span serves.
INLINE Bgr load_bgr_block_mean(global const uchar* image, Span chroma) {
  const Span top = span_at(2 * chroma.x, 2 * chroma.y, 2 * chroma.width, 2 * chroma.height);
  float16 b = 0.0f, g = 0.0f, r = 0.0f;
#pragma unroll
  for (int row = 0; row < 2; ++row) {
    const Bgr left = load_bgr(image, shifted(top, 0, row));
    const Bgr right = load_bgr(image, shifted(top, SPAN_LENGTH, row));
    b += (float16)(left.b, right.b);
    g += (float16)(left.g, right.g);
    r += (float16)(left.r, right.r);
  }
  const Bgr mean = {0.25f * (b.even + b.odd), 0.25f * (g.even + g.odd), 0.25f * (r.even + r.odd)};
  return mean;
}
