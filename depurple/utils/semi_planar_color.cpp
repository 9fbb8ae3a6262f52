/*
 * Converts between RGB or BGR pixels and semi-planar 4:2:0 frames in integer arithmetic. The
 * coefficients, channel orders and ranges are template arguments, so one encoder and one row
 * decoder cover the formats. Within a row, the columns up to the last multiple of 16 use one set
 * of coefficients and the rest another, so equal pixels can differ slightly by column. Encoding
 * writes luma for each row and chroma once a pair of rows is complete; decoding finds its pairs
 * through ChromaRow.
 */
#include "depurple/utils/semi_planar_color.h"

#include "depurple/log.h"
#include "neon/rows.h"

namespace QoDeBlur {
namespace {

// (a x + b y + c z + bias) >> shift, as a byte.
struct Formula {
  int a, b, c, bias, shift;

  constexpr uint8_t operator()(int x, int y, int z) const {
    // The bias carries both the rounding and any offset, and the result is limited to a byte after
    // the shift. White luma in the block form is (128 * 255 + 64) >> 7 = 255.
    return qohdr::neon::saturate<uint8_t>((a * x + b * y + c * z + bias) >> shift);
  }
};

// From R, G and B. The chroma formulas take a 2x2 block's sums, shifted right by `sum_shift`.
struct Encoding {
  Formula y, u, v;
  // A shift of 1 leaves twice the mean and 2 leaves the mean itself, which is why the block
  // coefficients for chroma are about half the others.
  int sum_shift;
};
// In both sets the luma weights add up to 1 << shift and each chroma row adds up to 0, so a grey
// pixel keeps its level and gets chroma of exactly 128. Keep these sums when changing a weight.
constexpr Encoding kEncodeBlocks = {
    {38, 75, 15, 64, 7}, {-22, -42, 64, 32768, 8}, {64, -54, -10, 32768, 8}, 1};
constexpr Encoding kEncodeRest = {
    {77, 150, 29, 128, 8}, {-43, -85, 128, 32768, 8}, {128, -107, -21, 32768, 8}, 2};

// From Y, U and V.
struct Decoding {
  Formula r, g, b;
};
struct Range {
  Decoding blocks, rest;
};

// In 10 bits, with the chroma taken about 128.
constexpr Formula centred(int y, int u, int v, int bias) {
  // Folds the subtraction of 128 from U and V into the bias. For a V weight of 1634 and a bias of
  // -19072 it becomes -19072 - 209152 = -228224.
  return {y, u, v, bias - 128 * (u + v), 10};
}
// Y of 16 with neutral chroma gives 0 in both sets. Y of 235 gives 16230 >> 6 = 253 in the blocks
// and 261048 >> 10 = 254 in the rest.
constexpr Range kVideoRange = {
    {{74, 0, 102, -14216, 6}, {74, -25, -52, 8696, 6}, {74, 128, 0, -17544, 6}},
    {centred(1192, 0, 1634, -19072), centred(1192, -400, -833, -19072),
     centred(1192, 2066, 0, -19072)}};
constexpr Range kFullRange = {
    {{64, 0, 90, -11461, 6}, {64, -22, -46, 8699, 6}, {64, 113, 0, -14492, 6}},
    {centred(1024, 0, 1437, 512), centred(1024, -352, -731, 512), centred(1024, 1816, 0, 512)}};

// Where U lies in a chroma pair, and where red lies in a pixel.
enum ChromaOrder { kNv12 = 0, kNv21 = 1 };
// The values are used as offsets: blue lies at 2 minus red's place, and green at 1 in both orders.
enum PixelOrder { kRgb = 0, kBgr = 2 };

// A width of 1000 gives 992; below 16 it is 0 and the whole row counts as rest.
int block_columns(int width) { return width / 16 * 16; }

template <Encoding form>
void encode_luma(const uint8_t* rgb, uint8_t* luma, int begin, int end) {
  QO_INDEPENDENT_ITERATIONS
  for (int x = begin; x < end; ++x) luma[x] = form.y(rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]);
}

template <Encoding form, ChromaOrder order>
void encode_chroma(const uint8_t* upper, const uint8_t* lower, uint8_t* pairs, int begin, int end) {
  const auto sum = [&](int i) {
    return (upper[i] + upper[i + 3] + lower[i] + lower[i + 3]) >> form.sum_shift;
  };
  QO_INDEPENDENT_ITERATIONS
  for (int x = begin; x < end - 1; x += 2) {
    const int r = sum(3 * x), g = sum(3 * x + 1), b = sum(3 * x + 2);
    // In NV21 order U goes to the second byte of the pair and V to the first; in NV12 the other
    // way round.
    pairs[x + order] = form.u(r, g, b);
    pairs[x + 1 - order] = form.v(r, g, b);
  }
}

template <ChromaOrder order>
void encode(Yuv420sp dst, ConstBytes rgb, cv::Size size) {
  if (size.empty()) return;
  const int blocks = block_columns(size.width);
  for (int y = 0; y < size.height; ++y) {
    encode_luma<kEncodeBlocks>(rgb.row(y), dst.luma.row(y), 0, blocks);
    encode_luma<kEncodeRest>(rgb.row(y), dst.luma.row(y), blocks, size.width);
    // Chroma needs both rows of a block, so it waits for the odd one. A last row without a partner
    // adds no chroma.
    if (y % 2 == 0) continue;
    uint8_t* pairs = dst.chroma.row(y / 2);
    encode_chroma<kEncodeBlocks, order>(rgb.row(y - 1), rgb.row(y), pairs, 0, blocks);
    encode_chroma<kEncodeRest, order>(rgb.row(y - 1), rgb.row(y), pairs, blocks, size.width);
  }
}

template <Range range, ChromaOrder chroma_order, PixelOrder pixel_order>
void decode_row(const uint8_t* luma, ChromaRow chroma, uint8_t* pixels, int blocks, int width) {
  const auto decode = [&](const Decoding& form, int x, const uint8_t* pair) {
    const int y = luma[x], u = pair[chroma_order], v = pair[1 - chroma_order];
    pixels[3 * x + pixel_order] = form.r(y, u, v);
    pixels[3 * x + 1] = form.g(y, u, v);
    pixels[3 * x + 2 - pixel_order] = form.b(y, u, v);
  };
  const uint8_t* pairs = chroma.pair_at(0);
  // The block loop indexes pairs directly, without a limit. If the plane is narrower than the
  // blocks, as with the single grey pair, the whole row goes through the clamped lookup below.
  if (blocks > chroma.width()) blocks = 0;
  QO_INDEPENDENT_ITERATIONS
  for (int x = 0; x < blocks; x += 2) {
    // `x` is even, so `pairs + x` is pair x / 2, shared by this pixel and the next.
    decode(range.blocks, x, pairs + x);
    decode(range.blocks, x + 1, pairs + x);
  }
  for (int x = blocks; x < width; ++x) decode(range.rest, x, chroma.pair_at(x));
}

template <PixelOrder order>
void decode_nv21(ConstYuv420sp src, Bytes dst, int width, int begin_row, int end_row) {
  // A last odd column has its own pair if the stride leaves room: width 5 gives 3 pairs with a
  // stride of 8, but 2 with a stride of 5, where the last pair is repeated. Rows round up, so a
  // last odd row reads its own chroma row.
  const cv::Size extent(std::min(width + 1, src.chroma.stride) / 2, (end_row + 1) / 2);
  for (int y = begin_row; y < end_row; ++y) {
    decode_row<kVideoRange, kNv21, order>(src.luma.row(y), {src.chroma, extent, y}, dst.row(y),
                                          block_columns(width), width);
  }
}

}  // namespace

void rgb2yuv_neon(Yuv420sp nv21, const uint8_t* rgb, cv::Size size) {
  qoa_deblur::log_line(qoa_deblur::kDebug,
                       "----------enter rgb2yuv_neon : width: %d, height: %d ----------",
                       size.width, size.height);
  encode<kNv21>(nv21, packed(rgb, size), size);
}

void rgb2nv12_neon(Yuv420sp nv12, const uint8_t* rgb, cv::Size size) {
  encode<kNv12>(nv12, packed(rgb, size), size);
}

void rgb2nv12_stride_neon(Yuv420sp nv12, ConstBytes rgb, cv::Size size) {
  encode<kNv12>(nv12, rgb, size);
}

void yuv2rgb_neon(ConstYuv420sp nv21, uint8_t* rgb, cv::Size size) {
  if (size.empty()) return;
  // Work is counted in pairs of rows, so bands meet on even rows and no two need the same chroma
  // row. An odd last row belongs to no pair.
  qohdr::neon::for_each_band(size.height / 2, size_t{3} * size.area(), [&](int begin, int end) {
    decode_nv21<kRgb>(nv21, packed(rgb, size), size.width, 2 * begin, 2 * end);
  });
}

void nv21_to_bgr_neon(ConstYuv420sp nv21, uint8_t* bgr, cv::Size size) {
  if (!size.empty()) decode_nv21<kBgr>(nv21, packed(bgr, size), size.width, 0, size.height);
}

void nv12_to_rgb_neon(ConstYuv420sp nv12, uint8_t* rgb, cv::Size size) {
  nv12_to_rgb_stride_neon(nv12, packed(rgb, size), size);
}

void nv12_to_rgb_stride_neon(ConstYuv420sp nv12, Bytes rgb, cv::Size size) {
  if (size.empty()) return;
  for (int y = 0; y < size.height; ++y) {
    // True only for the last row of an odd height: with 5 rows, 4 / 2 equals 5 / 2. That row takes
    // the chroma row before it and uses the rest coefficients for its full width.
    const bool is_odd_last_row = y / 2 == size.height / 2;
    decode_row<kFullRange, kNv12, kRgb>(nv12.luma.row(y), {nv12.chroma, size / 2, y}, rgb.row(y),
                                        is_odd_last_row ? 0 : block_columns(size.width),
                                        size.width);
  }
}

}  // namespace QoDeBlur
