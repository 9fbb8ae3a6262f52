// The kernels that work on whole pixels: blends, channel extremes, tables and colour.
#include <gtest/gtest.h>

#include <algorithm>

#include "neon/channel_extremes.h"
#include "neon/color.h"
#include "neon/lookup.h"
#include "neon/mix.h"
#include "neon/nv12.h"
#include "tests/neon/images.h"
#include "tests/support/refusal.h"

namespace qohdr::test {
namespace {

int to_byte(int value) { return std::clamp(value, 0, 255); }

TEST(Mix, BlendsViewsUnderAnyWeight) {
  // block is how many pixels, across and down, share one weight. rounding is added before the
  // shift by 7: with a = 1, b = 0 and a weight of 64, 64 + 64 gives 1, while mix_8UC3, which adds
  // nothing, gives 0.
  const struct {
    decltype(&mix_8UC1) kernel;
    int channels, block, rounding;
  } cases[] = {
      {mix_8UC1, 1, 1, 64}, {mix_8UC2, 2, 1, 64}, {mix_8UC3, 3, 1, 0}, {mix_8UC1_fast, 1, 2, 64}};
  for (const auto& c : cases) {
    const cv::Mat a = noise(kOddSize, CV_8UC(c.channels), 1), b = noise(kOddSize, a.type(), 2);
    // Rounded up so that the last odd column and row have a weight too: blocks of 2 need a 42 x 7
    // map for 83 x 13 pixels.
    const cv::Size map_size = (kOddSize + cv::Size(c.block - 1, c.block - 1)) / c.block;
    const cv::Mat1b weight = noise(map_size, CV_8U, 3, 0, 170);
    const int vector_cols = kOddSize.width / (8 * c.block) * (8 * c.block);
    const cv::Mat expected = modelled(kOddSize, c.channels, [&](int y, int i) {
      const int x = i / c.channels, w = weight(y / c.block, x / c.block);
      // Weights may pass 128. In whole vectors the other weight stops at 0, after them it goes
      // negative: with a = 100, b = 200 and w = 150, the vector columns give (15000 + 64) >> 7 =
      // 117 and the rest (15000 - 4400 + 64) >> 7 = 83.
      const int rest = x < vector_cols ? std::max(128 - w, 0) : 128 - w;
      return to_byte((a.ptr(y)[i] * w + b.ptr(y)[i] * rest + c.rounding) >> 7);
    });
    // The first source is also the destination. as_view copies, so a itself stays intact.
    cv::Mat in_place = as_view(a);
    c.kernel(in_place, as_view(b), as_view(weight), in_place);
    EXPECT_TRUE(matches(in_place, expected)) << c.channels << " channels, block " << c.block;
  }
}

TEST(ChannelExtremes, MatchOpenCv) {
  const cv::Mat src = noise(kOddSize, CV_8UC3);
  // One row per pixel and one column per channel, so that reducing along the columns gives one
  // extreme per pixel. The result is then folded back into 13 rows.
  const cv::Mat pixels = src.reshape(1, kOddSize.area());
  for (const auto& [kernel, reduction] :
       {std::pair{&get_max_from_3channels_8u_neon, cv::REDUCE_MAX},
        {get_min_from_3channels_8u_neon, cv::REDUCE_MIN}}) {
    cv::Mat dst = as_view(noise(kOddSize, CV_8U)), expected;
    kernel(as_view(src), dst);
    cv::reduce(pixels, expected, 1, reduction);
    EXPECT_TRUE(matches(dst, expected.reshape(1, kOddSize.height)));
  }
}

TEST(LookUp, MatchesOpenCvWithATableOfAnyShape) {
  // The 256 entries are read row by row whatever the shape: byte 35 finds row 2, column 3.
  const cv::Mat src = noise(kOddSize, CV_8UC3), table = noise({16, 16}, CV_8U, 2);
  cv::Mat dst = noise(kOddSize, CV_8UC3, 3), expected;
  LUT_8U_8U_neon(src, table, dst);
  cv::LUT(src, table, expected);
  EXPECT_TRUE(matches(dst, expected));
}

TEST(Color, Nv12ToBgrFollowsBothFormulas) {
  const cv::Size size(86, 14);
  const cv::Mat y = noise(size, CV_8U, 1), uv = noise(size / 2, CV_8UC2, 2);
  const cv::Mat expected = modelled(size, 3, [&](int row, int i) {
    const int x = i / 3, luma = y.ptr(row)[x];
    const int u = uv.ptr(row / 2, x / 2)[0], v = uv.ptr(row / 2, x / 2)[1];
    // Whole vectors, up to column 80, use 6 fractional bits and the six columns after them 10, and
    // the two can differ. For luma 100 with u = v = 128, the coarse terms are -28, -5 and 59,
    // which gives 99, 99 and 100, while the fine formula gives 100 for all three.
    const int coarse[] = {113 * u - 14492, 8699 - 46 * v - 22 * u, 90 * v - 11461};
    const int fine[] = {1816 * (u - 128), -352 * (u - 128) - 731 * (v - 128), 1437 * (v - 128)};
    return to_byte(x < 80 ? (64 * luma + coarse[i % 3]) >> 6
                          : (1024 * luma + fine[i % 3] + 512) >> 10);
  });
  EXPECT_TRUE(matches(yuv2bgr_neon(as_view(y), as_view(uv)), expected));
  EXPECT_TRUE(matches(yuv2bgr_neon(join_nv12(y, uv)), expected));
}

TEST(Color, BgrToNv12FollowsBothFormulas) {
  const cv::Size size(86, 14);
  cv::Mat3b bgr = noise(size, CV_8UC3);
  // Each colour is placed once before column 80 and once after it, to reach both formulas, and in
  // even columns, since chroma reads no others. Red at column 84 gives V = 256 before clamping,
  // and so does blue at column 2 for U, so to_byte matters here.
  bgr(0, 0) = bgr(0, 84) = {0, 0, 255};  // the extremes of V and U
  bgr(0, 2) = bgr(0, 82) = {255, 0, 0};
  const auto luma = [&](int y, int x) {
    const auto [b, g, r] = bgr(y, x).val;
    return x < 80 ? (28 * b + 151 * g + 77 * r + 128) >> 8
                  : (117 * b + 601 * g + 306 * r + 512) >> 10;
  };
  const auto chroma = [&](int row, int i) {
    // Chroma is taken from the top left pixel of each 2 x 2 block, not from a mean: i = 5 is the V
    // of chroma pixel 2, read at column 4.
    const int x = i / 2 * 2;
    const bool is_v = i % 2;
    const int difference = bgr(2 * row, x)[is_v ? 2 : 0] - luma(2 * row, x);
    // The constants are the midpoint 128 plus one half for rounding: 128 * 128 + 64 = 16448 and
    // 128 * 1024 + 512 = 131584.
    return to_byte(x < 80 ? (16448 + (is_v ? 91 : 72) * difference) >> 7
                          : (131584 + (is_v ? 730 : 578) * difference) >> 10);
  };
  const cv::Mat nv12 = bgr2yuv_neon(as_view(bgr));
  EXPECT_TRUE(matches(nv12_luma(nv12), modelled(size, 1, luma)));
  EXPECT_TRUE(matches(nv12_chroma(nv12), modelled(size / 2, 2, chroma)));
}

// Its whole vectors end at column 80 from NV12 and at 88 into it, so a width of 92 takes each
// conversion's column formulas on either side of its own end.
TEST(Color, LumaOfPrimariesLookedUpIsTheConversionsByteForByte) {
  const cv::Size size(92, 14);
  const cv::Mat y = noise(size, CV_8U, 1), uv = noise(size / 2, CV_8UC2, 2);
  const cv::Mat table = noise({256, 1}, CV_8U, 3);
  cv::Mat looked_up;
  // The reference takes the long way, to BGR, through the table and back, so the kernel must
  // reproduce the rounding and clamping of the steps between.
  cv::LUT(yuv2bgr_neon(y, uv), table, looked_up);
  const cv::Mat expected = nv12_luma(bgr2yuv_neon(looked_up));
  EXPECT_TRUE(matches(luma_of_primaries_looked_up_neon(as_view(y), as_view(uv), table), expected));
}

TEST(Color, Nv12PlanesSplitAFrameOfAnyHeight) {
  for (const int height : {4, 5, 6, 7, 1}) {
    const cv::Mat nv12 = allocate_nv12({8, height});
    EXPECT_EQ(nv12_luma(nv12).rows, height) << height;
    EXPECT_EQ(nv12_chroma(nv12).rows, height / 2) << height;
    // A single row has no chroma rows, so there is no start to compare. Otherwise chroma begins
    // right below the luma, at row 5 for a height of 5.
    if (height > 1) {
      EXPECT_EQ(nv12_chroma(nv12).data, nv12.ptr(height)) << height;
    }
  }
}

TEST(PixelKernels, RefuseImagesTheyWouldOverrun) {
  cv::Mat grey(4, 8, CV_8U), narrow(4, 7, CV_8U), bgr(4, 8, CV_8UC3), floats(4, 8, CV_32F);
  // Among the refusals, four luma rows come with one chroma row where two are needed, and three
  // rows stand for an odd height.
  expect_refusals({
      {"weight.cols * kBlock >= src1.cols", [&] { mix_8UC1(grey, grey, narrow, grey); }},
      {"weight.type() ==", [&] { mix_8UC3(bgr, bgr, floats, bgr); }},
      {"dst.depth() == 0", [&] { get_max_from_3channels_8u_neon(bgr, floats); }},
      {"table.cols * table.rows == 256", [&] { LUT_8U_8U_neon(grey, grey, grey); }},
      {"uv.rows >= y.rows / 2", [&] { yuv2bgr_neon(grey, cv::Mat(1, 4, CV_8UC2)); }},
      {"y.rows % 2 == 0", [&] { yuv2bgr_neon(grey.rowRange(0, 3), cv::Mat(2, 4, CV_8UC2)); }},
      {"(width % 2 == 0) && (height % 2 == 0)", [&] { bgr2yuv_neon(bgr.rowRange(0, 3)); }},
      {"nv12.isContinuous() &&", [&] { bgr2yuv_neon(bgr, grey); }},
  });
}

}  // namespace
}  // namespace qohdr::test
