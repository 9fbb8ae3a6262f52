// Conversions of NV12 frames. Kernels that write a chroma plane run over its spans and take its
// size; the others run over the luma plane.

INLINE Bgr look_up_bgr(global const uchar* lut_b, global const uchar* lut_g,
                       global const uchar* lut_r, Bgr c) {
  const Bgr mapped = {lookup(lut_b, c.b), lookup(lut_g, c.g), lookup(lut_r, c.r)};
  return mapped;
}

// The luma and chroma of eight 2x2 blocks.
typedef struct {
  Blocks y;
  float8 u, v;
} YuvBlocks;

INLINE YuvBlocks load_yuv_blocks(global const uchar* y, global const uchar* uv, Span at) {
  const float16 chroma = load_pairs(uv, at);
  const YuvBlocks blocks = {load_blocks(y, at), chroma.even, chroma.odd};
  return blocks;
}

INLINE void store_yuv_blocks(global uchar* y, global uchar* uv, Span at, YuvBlocks blocks) {
  store_blocks(y, at, blocks.y);
  store_pairs(uv, at, blocks.u, blocks.v);
}

// Sets pixel i of each block to `color`'s luma and adds a quarter of its chroma to the block's.
INLINE void set_block_pixel(YuvBlocks* blocks, int i, Bgr color) {
  blocks->y.pixel[i] = bgr_to_y(color);
  blocks->u += 0.25f * bgr_to_u(color);
  blocks->v += 0.25f * bgr_to_v(color);
}

// Each pixel becomes lut[B, G, R] + shift, and each block gets the mean chroma of its pixels.
INLINE YuvBlocks recolor_blocks(YuvBlocks src, global const uchar* lut_b, global const uchar* lut_g,
                                global const uchar* lut_r, Bgr shift) {
  YuvBlocks dst = {src.y, 0.0f, 0.0f};
#pragma unroll
  for (int i = 0; i < 4; ++i) {
    const Bgr mapped = look_up_bgr(lut_b, lut_g, lut_r, yuv_to_bgr(src.y.pixel[i], src.u, src.v));
    const Bgr color = {clamp(mapped.b + shift.b, 0.0f, 255.0f),
                       clamp(mapped.g + shift.g, 0.0f, 255.0f),
                       clamp(mapped.r + shift.r, 0.0f, 255.0f)};
    set_block_pixel(&dst, i, color);
  }
  return dst;
}

// Three planes of a strip as 96 interleaved bytes.
typedef uchar uchar64 __attribute__((ext_vector_type(64)));
#define BGR_BYTES(bg, rr, part) __builtin_shufflevector(bg, rr, BGR_LANES_##part)
#define BGR_LANES_0                                                                              \
  0, 32, 64, 1, 33, 65, 2, 34, 66, 3, 35, 67, 4, 36, 68, 5, 37, 69, 6, 38, 70, 7, 39, 71, 8, 40, \
      72, 9, 41, 73, 10, 42
#define BGR_LANES_1                                                                               \
  74, 11, 43, 75, 12, 44, 76, 13, 45, 77, 14, 46, 78, 15, 47, 79, 16, 48, 80, 17, 49, 81, 18, 50, \
      82, 19, 51, 83, 20, 52, 84, 21
#define BGR_LANES_2                                                                               \
  53, 85, 22, 54, 86, 23, 55, 87, 24, 56, 88, 25, 57, 89, 26, 58, 90, 27, 59, 91, 28, 60, 92, 29, \
      61, 93, 30, 62, 94, 31, 63, 95

INLINE void store_bgr_strip(global uchar* bgr, uchar32 b, uchar32 g, uchar32 r) {
  const uchar64 bg = __builtin_shufflevector(
      b, g, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
      24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46,
      47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63);
  const uchar64 rr = __builtin_shufflevector(
      r, r, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
      24, 25, 26, 27, 28, 29, 30, 31, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
      18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
  global unaligned_uchar32* out = (global unaligned_uchar32*)bgr;
  out[0] = BGR_BYTES(bg, rr, 0);
  out[1] = BGR_BYTES(bg, rr, 1);
  out[2] = BGR_BYTES(bg, rr, 2);
}

// bgr = yuv_to_bgr(y, u, v), with the chroma pair of each pixel's 2x2 block, over strips(). Inside
// the image, the channels are rounded to bytes before they are interleaved.
kernel void kernel_yuv2bgr(global const uchar* y, global const uchar* uv, global uchar* bgr,
                           int width, int height) {
  const Span strip = this_strip(width, height);
  if (outside(strip)) return;
  if (LIKELY(is_whole_strip(strip) && strip.y / 2 < height / 2)) {
    const uchar32 luma = *(global const unaligned_uchar32*)(y + strip.y * width + strip.x);
    const uchar32 pairs = *(global const unaligned_uchar32*)(uv + strip.y / 2 * width + strip.x);
    const uchar32 u =
        __builtin_shufflevector(pairs, pairs, 0, 0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12, 14, 14,
                                16, 16, 18, 18, 20, 20, 22, 22, 24, 24, 26, 26, 28, 28, 30, 30);
    const uchar32 v =
        __builtin_shufflevector(pairs, pairs, 1, 1, 3, 3, 5, 5, 7, 7, 9, 9, 11, 11, 13, 13, 15, 15,
                                17, 17, 19, 19, 21, 21, 23, 23, 25, 25, 27, 27, 29, 29, 31, 31);
    // Rounding clips too, so yuv_to_bgr()'s clipping is left out.
    float8 b[SPANS_A_STRIP], g[SPANS_A_STRIP], r[SPANS_A_STRIP];
#pragma unroll
    for (int k = 0; k < SPANS_A_STRIP; ++k) {
      const float8 luma_k = convert_float8(span_of(luma, k));
      const Bgr distance =
          chroma_to_bgr(convert_float8(span_of(u, k)), convert_float8(span_of(v, k)));
      b[k] = luma_k + distance.b;
      g[k] = luma_k + distance.g;
      r[k] = luma_k + distance.r;
    }
    const uchar32 planes[3] = {round_to_bytes(b[0], b[1], b[2], b[3]),
                               round_to_bytes(g[0], g[1], g[2], g[3]),
                               round_to_bytes(r[0], r[1], r[2], r[3])};
    return store_bgr_strip(bgr + 3 * (strip.y * width + strip.x), planes[0], planes[1], planes[2]);
  }
  EACH_SPAN_OF(strip, at, store_bgr(bgr, at, load_nv12(y, uv, at)));
}

// y = bgr_to_y(bgr) at each pixel, and u, v = bgr_to_u, bgr_to_v of each 2x2 block's mean colour,
// over the chroma plane's spans
kernel void kernel_bgr2yuv(global const uchar* bgr, global uchar* y, global uchar* uv, int width,
                           int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const Span top = span_at(2 * at.x, 2 * at.y, 2 * width, 2 * height);
  for (int i = 0; i < 4; ++i) {
    const Span luma = shifted(top, i % 2 * SPAN_LENGTH, i / 2);
    store(y, luma, bgr_to_y(load_bgr(bgr, luma)));
  }
  const Bgr mean = load_bgr_block_mean(bgr, at);
  store_pairs(uv, at, bgr_to_u(mean), bgr_to_v(mean));
}

// b, g, r = the channels of yuv_to_bgr(y, u, v), each looked up in lut; the table may be null.
kernel void kernel_yuv_to_splited_bgr(global const uchar* y, global const uchar* uv,
                                      global uchar* b, global uchar* g, global uchar* r,
                                      global const uchar* lut, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  Bgr color = load_nv12(y, uv, at);
  if (lut) color = look_up_bgr(lut, lut, lut, color);
  store(b, at, color.b);
  store(g, at, color.g);
  store(r, at, color.r);
}

// dst = max(B, G, R)
kernel void kernel_get_max_frome_rgb_8u(global const uchar* y, global const uchar* uv,
                                        global uchar* dst, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const Bgr color = load_nv12(y, uv, at);
  store(dst, at, fmax(fmax(color.b, color.g), color.r));
}

// dst = lut[B, G, R] + offset - 128. The offset planes are small maps, or null.
kernel void kernel_yuv2bgr_LUT_bgr2yuv(global const uchar* y, global const uchar* uv,
                                       global uchar* dst_y, global uchar* dst_uv,
                                       global const uchar* lut_b, global const uchar* lut_g,
                                       global const uchar* lut_r, global const uchar* offset_b,
                                       global const uchar* offset_g, global const uchar* offset_r,
                                       int offset_width, int offset_height, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  Bgr shift = {0.0f, 0.0f, 0.0f};
  if (offset_b) {
    shift.b = sample_map(offset_b, offset_width, offset_height, at) - 128.0f;
    shift.g = sample_map(offset_g, offset_width, offset_height, at) - 128.0f;
    shift.r = sample_map(offset_r, offset_width, offset_height, at) - 128.0f;
  }
  const YuvBlocks src = load_yuv_blocks(y, uv, at);
  store_yuv_blocks(dst_y, dst_uv, at, recolor_blocks(src, lut_b, lut_g, lut_r, shift));
}

// Whether a channel's level clips: whether the table entry that it looks up is `clip` or above.
INLINE int8 clips(float8 level, int clip) { return level + 0.5f >= clip; }

// The step of a pixel's channel that reaches `clip` above the table's entry at clip - 1: c - below
// where the channel's level clips, 0 elsewhere.
INLINE float8 clipped_step(float8 level, float8 c, float below, int clip) {
  return clips(level, clip) ? c - below : 0.0f;
}

// The entries at clip - 1 of the tables of blue, green and red, which the clipped steps rise from.
typedef struct {
  float b, g, r;
} BelowClip;

INLINE BelowClip below_clip(global const uchar* lut_b, global const uchar* lut_g,
                            global const uchar* lut_r, int clip) {
  const BelowClip below = {lut_b[clip - 1], lut_g[clip - 1], lut_r[clip - 1]};
  return below;
}

// The clipped_step() of blue, green and red, from `level` looked up as `mapped`.
INLINE Bgr clipped_steps(Bgr level, Bgr mapped, BelowClip below, int clip) {
  const Bgr step = {clipped_step(level.b, mapped.b, below.b, clip),
                    clipped_step(level.g, mapped.g, below.g, clip),
                    clipped_step(level.r, mapped.r, below.r, clip)};
  return step;
}

// dst = lut[B, G, R], where each channel whose level clips (from `clip` on) takes its step above
// lut[clip - 1] only by the pixel's share s: the mean of the channels' shares by their steps'
// squares, s = sum(share_c * step_c^2) / sum(step_c^2). The shares are small maps, 255 for the
// whole step.
kernel void kernel_yuv2bgr_LUT_clipped_share_bgr2yuv(
    global const uchar* y, global const uchar* uv, global uchar* dst_y, global uchar* dst_uv,
    global const uchar* lut_b, global const uchar* lut_g, global const uchar* lut_r,
    global const uchar* share_b, global const uchar* share_g, global const uchar* share_r,
    int share_width, int share_height, int clip, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const BelowClip below = below_clip(lut_b, lut_g, lut_r, clip);
  const float scale = 1.0f / 255;
  const Bgr share = {sample_map(share_b, share_width, share_height, at) * scale,
                     sample_map(share_g, share_width, share_height, at) * scale,
                     sample_map(share_r, share_width, share_height, at) * scale};
  const YuvBlocks src = load_yuv_blocks(y, uv, at);
  YuvBlocks dst = {src.y, 0.0f, 0.0f};
#pragma unroll
  for (int i = 0; i < 4; ++i) {
    const Bgr level = yuv_to_bgr(src.y.pixel[i], src.u, src.v);
    const Bgr mapped = look_up_bgr(lut_b, lut_g, lut_r, level);
    const Bgr step = clipped_steps(level, mapped, below, clip);
    const float8 squares = step.b * step.b + step.g * step.g + step.r * step.r;
    const float8 shared =
        share.b * step.b * step.b + share.g * step.g * step.g + share.r * step.r * step.r;
    const float8 kept = 1.0f - (squares > 0 ? shared / fmax(squares, 1.0f) : 0.0f);
    const Bgr color = {mapped.b - kept * step.b, mapped.g - kept * step.g,
                       mapped.r - kept * step.r};
    set_block_pixel(&dst, i, color);
  }
  store_yuv_blocks(dst_y, dst_uv, at, dst);
}

// The side of a cell of kernel_clipped_cell_tails, and the work group that counts it: a work item
// for every TAIL_SPANS / TAIL_GROUP of its spans, and for TAIL_LEVELS of each histogram's levels.
// TAIL_CELL is the host's kTailCell.
#define TAIL_CELL 32
#define TAIL_GROUP 64
#define TAIL_SPANS_A_ROW (TAIL_CELL / SPAN_LENGTH)
#define TAIL_SPANS (TAIL_CELL * TAIL_SPANS_A_ROW)
#define TAIL_LEVELS (256 / TAIL_GROUP)

// 1 at each pixel of a span that lies inside the frame and that `still`, binned by `binning` and
// its edge repeated, marks; 0 elsewhere. The span starts at a multiple of SPAN_LENGTH and the
// binning is a multiple of half of it, so that each half of the span lies on one of `still`'s
// pixels.
INLINE float8 still_lanes(global const uchar* still, int still_width, int still_height, int binning,
                          Span at) {
  const int row = min(at.y / binning, still_height - 1) * still_width;
  const float left = still[row + min(at.x / binning, still_width - 1)];
  const float right = still[row + min((at.x + SPAN_LENGTH / 2) / binning, still_width - 1)];
  const float8 marked = (float8)(left, left, left, left, right, right, right, right);
  return marked != 0.0f && at.x + LANES < at.width ? 1.0f : 0.0f;
}

// Sums by lane of blue, green and red.
typedef struct {
  float8 b, g, r;
} Counts;

INLINE int3 sums_of(Counts counts) {
  return convert_int3(
      (float3)(sum_of_lanes(counts.b), sum_of_lanes(counts.g), sum_of_lanes(counts.r)));
}

// This work item's spans of the cell whose top left pixel is (left, top), those inside the frame,
// as `at`.
#define EACH_SPAN_OF_ITEM(left, top, width, height, at, ...)                   \
  for (int span_ = get_local_id(0); span_ < TAIL_SPANS; span_ += TAIL_GROUP) { \
    const Span at = span_at((left) + span_ % TAIL_SPANS_A_ROW * SPAN_LENGTH,   \
                            (top) + span_ / TAIL_SPANS_A_ROW, width, height);  \
    if (outside(at)) continue;                                                 \
    __VA_ARGS__;                                                               \
  }

// A work group's histograms of blue, green and red, of 256 levels each.
typedef volatile local uint (*Histograms)[256];

// Counts the table entries of a span, where `counted` is 1, in the histograms of the channels
// that `wanted` marks.
INLINE void add_to_histograms(Histograms histograms, const bool wanted[3], Bgr level,
                              float8 counted) {
  const int8 entries[] = {round_to_byte(level.b), round_to_byte(level.g), round_to_byte(level.r)};
  const int8 add = convert_int8(counted);
#pragma unroll
  for (int c = 0; c < 3; ++c) {
    if (!wanted[c]) continue;
    const int* entry = (const int*)&entries[c];
#pragma unroll
    for (int i = 0; i < SPAN_LENGTH; ++i) {
      if (((const int*)&add)[i]) atomic_inc(&histograms[c][entry[i]]);
    }
  }
}

// Adds to each channel's `tail` the sum of the `count` highest levels that its histogram holds.
// Each work item takes TAIL_LEVELS adjacent levels, from the highest that it may still take: as
// many as `count` leaves beyond the pixels of the levels above its own. `above` is the group's
// scratch, for those pixels.
INLINE void add_highest_levels(Histograms histograms, volatile local uint (*above)[TAIL_GROUP],
                               const int count[3], volatile local int* tail[3]) {
  const int item = get_local_id(0), lowest = item * TAIL_LEVELS;
  for (int c = 0; c < 3; ++c) {
    uint own = 0;
    for (int level = lowest; level < lowest + TAIL_LEVELS; ++level) own += histograms[c][level];
    above[c][item] = own;
  }
  barrier(CLK_LOCAL_MEM_FENCE);
  // A work item for each channel turns the parts into what lies above each of them.
  if (item < 3) {
    uint higher = 0;
    for (int part = TAIL_GROUP - 1; part >= 0; --part) {
      const uint own = above[item][part];
      above[item][part] = higher;
      higher += own;
    }
  }
  barrier(CLK_LOCAL_MEM_FENCE);
  for (int c = 0; c < 3; ++c) {
    int left = count[c] - (int)above[c][item];
    int sum = 0;
    for (int level = lowest + TAIL_LEVELS - 1; level >= lowest && left > 0; --level) {
      const int taken = min(left, (int)histograms[c][level]);
      sum += taken * level;
      left -= taken;
    }
    if (sum > 0) atomic_add(tail[c], sum);
  }
}

// Of each cell of TAIL_CELL x TAIL_CELL pixels, one work group each, and of each channel, over the
// pixels that `still` (binned by `binning`) marks, tails[cell] = (clipped, rises, tail) for blue,
// green and red:
//   clipped  the reference's pixels whose level clips(), as the retone takes them
//   rises    the sum of their clipped_step() above lut[clip - 1]
//   tail     the sum of the dark frame's brightest `clipped` table entries
// Only a cell where some pixel clips reads the dark frame, into the group's histograms of the
// channels that clip.
kernel __attribute__((reqd_work_group_size(TAIL_GROUP, 1, 1))) void kernel_clipped_cell_tails(
    global const uchar* reference_y, global const uchar* reference_uv, global const uchar* dark_y,
    global const uchar* dark_uv, global const uchar* still, int still_width, int still_height,
    int binning, global const uchar* lut_b, global const uchar* lut_g, global const uchar* lut_r,
    int clip, global int* tails, int cells_width, int cells_height, int width, int height) {
  // Of each channel, (clipped, rises, tail) of the cell.
  local int sums[3][3];
  local uint seen[3][256];
  local uint above[3][TAIL_GROUP];
  const int cell = get_group_id(0), item = get_local_id(0);
  if (cell >= cells_width * cells_height) return;
  const int left = cell % cells_width * TAIL_CELL, top = cell / cells_width * TAIL_CELL;
  if (item < 9) sums[item / 3][item % 3] = 0;
  barrier(CLK_LOCAL_MEM_FENCE);

  const BelowClip below = below_clip(lut_b, lut_g, lut_r, clip);
  Counts clipped = {0.0f, 0.0f, 0.0f}, rises = {0.0f, 0.0f, 0.0f};
  EACH_SPAN_OF_ITEM(left, top, width, height, at, {
    const Bgr level = load_nv12(reference_y, reference_uv, at);
    const int8 some = clips(level.b, clip) | clips(level.g, clip) | clips(level.r, clip);
    if (!any(some)) continue;
    const float8 counted = still_lanes(still, still_width, still_height, binning, at);
    const Bgr step = clipped_steps(level, look_up_bgr(lut_b, lut_g, lut_r, level), below, clip);
    clipped.b += clips(level.b, clip) ? counted : 0.0f;
    clipped.g += clips(level.g, clip) ? counted : 0.0f;
    clipped.r += clips(level.r, clip) ? counted : 0.0f;
    rises.b += counted * step.b;
    rises.g += counted * step.g;
    rises.r += counted * step.r;
  });
  const int3 own_clipped = sums_of(clipped), own_rises = sums_of(rises);
  if (any(own_clipped > 0)) {
    atomic_add(&sums[0][0], own_clipped.x);
    atomic_add(&sums[1][0], own_clipped.y);
    atomic_add(&sums[2][0], own_clipped.z);
    atomic_add(&sums[0][1], own_rises.x);
    atomic_add(&sums[1][1], own_rises.y);
    atomic_add(&sums[2][1], own_rises.z);
  }
  barrier(CLK_LOCAL_MEM_FENCE);

  const int wanted[3] = {sums[0][0], sums[1][0], sums[2][0]};
  const bool clipping[3] = {wanted[0] > 0, wanted[1] > 0, wanted[2] > 0};
  if (clipping[0] || clipping[1] || clipping[2]) {
    for (int entry = item; entry < 3 * 256; entry += TAIL_GROUP) seen[entry / 256][entry % 256] = 0;
    barrier(CLK_LOCAL_MEM_FENCE);
    EACH_SPAN_OF_ITEM(left, top, width, height, at, {
      add_to_histograms(seen, clipping, load_nv12(dark_y, dark_uv, at),
                        still_lanes(still, still_width, still_height, binning, at));
    });
    barrier(CLK_LOCAL_MEM_FENCE);
    volatile local int* tail[3] = {&sums[0][2], &sums[1][2], &sums[2][2]};
    add_highest_levels(seen, above, wanted, tail);
    barrier(CLK_LOCAL_MEM_FENCE);
  }
  if (item < 9) tails[9 * cell + item] = sums[item / 3][item % 3];
}

// 0 up to a brightest channel of 225 and 1 from 245 on: towards white the tables grow steep.
INLINE float8 nearing_white(Bgr c) {
  return clamp((max(max(c.b, c.g), c.r) - 225) / 20, 0.0f, 1.0f);
}

// The frame's `own` level, held within what the table gives for reference - doubt to + doubt.
INLINE float8 darkened_level(global const uchar* lut, float8 reference, float8 doubt, float8 own) {
  const float8 highest = reference + doubt > 255 ? 255.0f : lookup(lut, reference + doubt);
  return max(min(own, highest), lookup(lut, reference - doubt));
}

// dark += (darkened_level[B, G, R of the reference] - dark) * min(weight / 128, 1)
// The steep tables near white would turn the reference's noise into blotches of colour, so the
// doubt grows from 0 to 24 levels with nearing_white().
kernel void kernel_getdark_8uc1(global const uchar* y, global const uchar* uv, global uchar* dark_y,
                                global uchar* dark_uv, global const uchar* weight,
                                global const uchar* lut_b, global const uchar* lut_g,
                                global const uchar* lut_r, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float most_doubt = 24;
  const YuvBlocks reference = load_yuv_blocks(y, uv, at);
  const YuvBlocks dark = load_yuv_blocks(dark_y, dark_uv, at);
  const Blocks weights = load_blocks(weight, at);
  YuvBlocks result = dark;
#pragma unroll
  for (int i = 0; i < 4; ++i) {
    const Bgr lit = yuv_to_bgr(reference.y.pixel[i], reference.u, reference.v);
    const Bgr own = yuv_to_bgr(dark.y.pixel[i], dark.u, dark.v);
    const float8 doubt = most_doubt * nearing_white(lit);
    const Bgr darkened = {darkened_level(lut_b, lit.b, doubt, own.b),
                          darkened_level(lut_g, lit.g, doubt, own.g),
                          darkened_level(lut_r, lit.r, doubt, own.r)};
    const float8 share = fmin(weights.pixel[i] / 128.0f, 1.0f);
    result.y.pixel[i] = mix(dark.y.pixel[i], bgr_to_y(darkened), share);
    result.u += 0.25f * share * (bgr_to_u(darkened) - dark.u);
    result.v += 0.25f * share * (bgr_to_v(darkened) - dark.v);
  }
  store_yuv_blocks(dark_y, dark_uv, at, result);
}

// The factor by which chroma follows a block whose luma went from `before` to `after`:
// (after + 4) / (before + 4). The offset keeps the gain of black pixels in bounds.
INLINE float8 chroma_gain_for_luma(float8 after, float8 before) {
  const float kBlackOffset = 4.0f;
  return (after + kBlackOffset) / (before + kBlackOffset);
}

// prediction_uv = mix(prediction_uv, 128 + (uv - 128) * gain, share), gain =
// chroma_gain_for_luma(Y', Y) of the block's mean luma in the prediction and the reference: where
// the reference nears white, a prediction of another exposure through tables for B, G and R takes
// the reference's hue, at the saturation that the reference shows for its luma. There the tables
// grow steep, and a channel that clips takes the tone of everything that clips, so a pixel whose
// blue clips and whose red does not, such as a glint on water, would take a colour that neither
// exposure shows. A pixel's share grows from 0 to 1 with the reference's nearing_white(), and falls
// back to 0 as its darkest channel goes from 250 to 252: a white pixel has no hue to give, and
// there the tables give the tone in which the other exposure sees white. A block's share is the
// mean of its four pixels'.
kernel void kernel_reference_chroma_near_white(global const uchar* y, global const uchar* uv,
                                               global const uchar* prediction_y,
                                               global uchar* prediction_uv, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const YuvBlocks reference = load_yuv_blocks(y, uv, at);
  const YuvBlocks predicted = load_yuv_blocks(prediction_y, prediction_uv, at);
  float8 share = 0.0f;
#pragma unroll
  for (int i = 0; i < 4; ++i) {
    const Bgr lit = yuv_to_bgr(reference.y.pixel[i], reference.u, reference.v);
    const float8 darkest = min(min(lit.b, lit.g), lit.r);
    share += 0.25f * nearing_white(lit) * (1 - clamp((darkest - 250) / 2, 0.0f, 1.0f));
  }
  const float8 gain = chroma_gain_for_luma(block_mean(predicted.y), block_mean(reference.y));
  const float8 u = scaled_about_neutral(reference.u, gain);
  const float8 v = scaled_about_neutral(reference.v, gain);
  store_pairs(prediction_uv, at, mix(predicted.u, u, share), mix(predicted.v, v, share));
}

// Y' = lut[Y], and chroma is scaled about 128 by chroma_gain_for_luma(Y', Y) of the block's means.
kernel void kernel_getbright_8uc1(global const uchar* y, global const uchar* uv,
                                  global uchar* dst_y, global uchar* dst_uv,
                                  global const uchar* lut, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  YuvBlocks blocks = load_yuv_blocks(y, uv, at);
  const float8 before = block_mean(blocks.y);
#pragma unroll
  for (int i = 0; i < 4; ++i) blocks.y.pixel[i] = lookup(lut, blocks.y.pixel[i]);
  const float8 gain = chroma_gain_for_luma(block_mean(blocks.y), before);
  blocks.u = scaled_about_neutral(blocks.u, gain);
  blocks.v = scaled_about_neutral(blocks.v, gain);
  store_yuv_blocks(dst_y, dst_uv, at, blocks);
}

// How much of a channel's distance from the luma fits into 0..255.
INLINE float8 share_in_gamut(float8 luma, float8 distance) {
  const float8 room = distance > 0.0f ? 255.0f - luma : luma;
  return fabs(distance) > room ? room / fmax(fabs(distance), WEIGHT_EPSILON) : 1.0f;
}

// Y is clamped to 0..255, and chroma shrinks until the block's mean colour is within the gamut.
kernel void kernel_yuv_correct(global const half* y, global const half* u, global const half* v,
                               global half* dst_y, global half* dst_u, global half* dst_v,
                               int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  Blocks luma = load_blocks(y, at);
  for (int i = 0; i < 4; ++i) luma.pixel[i] = clamp(luma.pixel[i], 0.0f, 255.0f);
  const float8 mean = block_mean(luma), old_u = load(u, at), old_v = load(v, at);
  const Bgr distance = chroma_to_bgr(old_u, old_v);
  const float8 share =
      fmin(fmin(share_in_gamut(mean, distance.b), share_in_gamut(mean, distance.g)),
           share_in_gamut(mean, distance.r));
  store_blocks(dst_y, at, luma);
  store(dst_u, at, scaled_about_neutral(old_u, share));
  store(dst_v, at, scaled_about_neutral(old_v, share));
}
