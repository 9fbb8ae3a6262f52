// Full-range BT.601 colour, with the coefficients of neon/color.h, and access to NV12 frames.

#define NEUTRAL_CHROMA 128.0f

typedef struct {
  float8 b, g, r;
} Bgr;

// Clipped to 0..255. Chroma is as stored: about 128.
INLINE Bgr yuv_to_bgr(float8 y, float8 u, float8 v) {
  u -= NEUTRAL_CHROMA;
  v -= NEUTRAL_CHROMA;
  const Bgr color = {clamp(y + 1.773f * u, 0.0f, 255.0f),
                     clamp(y - 0.344f * u - 0.714f * v, 0.0f, 255.0f),
                     clamp(y + 1.403f * v, 0.0f, 255.0f)};
  return color;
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
