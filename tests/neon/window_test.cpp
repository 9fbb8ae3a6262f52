// The kernels that read a neighbourhood: binning, blurs and morphology.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "neon/binning.h"
#include "neon/blur.h"
#include "neon/morphology.h"
#include "neon/nv12.h"
#include "tests/neon/images.h"
#include "tests/support/refusal.h"

namespace qohdr::test {
namespace {

// Large enough to be split into bands for several cores.
const cv::Size kLargeSize(2051, 1001);

// Rounded means of the complete blocks.
cv::Mat block_means(const cv::Mat& src, int factor) {
  const int channels = src.channels();
  return modelled(src.size() / factor, channels, [&](int y, int i) {
    double sum = 0;
    for (int k = 0; k < factor * factor; ++k) {
      // k walks a block row by row: for a factor of 4, k = 6 is row 1, column 2. ptr reads bytes,
      // so the source must be 8-bit.
      sum += src.ptr(y * factor + k / factor, i / channels * factor + k % factor)[i % channels];
    }
    return std::round(sum / (factor * factor));
  });
}

TEST(Binning, AveragesBlocks) {
  for (cv::Size size : {cv::Size(167, 13), cv::Size(4, 4), kLargeSize}) {
    const cv::Mat grey = noise(size, CV_8U);
    cv::Mat even;
    // Halving a grey image rounds its size up and repeats the last column and row: 167 x 13 gives
    // 84 x 7. Binning by 4 drops what is incomplete and gives 41 x 3, so it is compared with the
    // unpadded image.
    cv::copyMakeBorder(grey, even, 0, size.height % 2, 0, size.width % 2, cv::BORDER_REPLICATE);
    EXPECT_TRUE(matches(binning_by2_8UC1_neon(as_view(grey)), block_means(even, 2))) << size;
    EXPECT_TRUE(matches(binning_by4_8UC1_neon(as_view(grey)), block_means(grey, 4))) << size;
  }
  const cv::Mat bgr = noise({601, 5}, CV_8UC3);
  EXPECT_TRUE(matches(binning_by2_8UC3_neon(as_view(bgr)), block_means(bgr, 2)));
  // Three rows hold no complete block of four, and the result is an empty image.
  EXPECT_TRUE(binning_by4_8UC1_neon(noise({9, 3}, CV_8U)).empty());
}

TEST(Binning, WritesOnlyCompleteBlocksThatFit) {
  const cv::Mat src = noise(kOddSize, CV_8UC2);
  // The source has 41 x 6 complete blocks. The first destination is larger, and its surplus must
  // keep its noise; the second is smaller, and must be filled without writing past it.
  for (cv::Size size : {cv::Size(50, 9), cv::Size(35, 4)}) {
    cv::Mat dst = noise(size, CV_8UC2, 2), expected = dst.clone();
    const cv::Rect written = cv::Rect({}, size) & cv::Rect({}, kOddSize / 2);
    // The region already has the right size and type, so convertTo writes into expected instead of
    // allocating a new image.
    block_means(src, 2)(written).convertTo(expected(written), CV_8U);
    binning_by2_8UC2_neon(src, dst);
    EXPECT_TRUE(matches(dst, expected)) << size;
  }
}

TEST(Binning, FramesKeepEvenSides) {
  const cv::Mat y = noise({174, 30}, CV_8U, 1), uv = noise({87, 15}, CV_8UC2, 2);
  cv::Mat half_uv;
  // Stored as bytes because the quarter size below averages these rounded values again.
  block_means(uv, 2).convertTo(half_uv, CV_8U);
  for (const cv::Mat& half : {binning_by2_nv12(join_nv12(y, uv)), binning_by2_y_uv(y, uv)}) {
    // Half of 174 x 30 is 87 x 15, cut to 86 x 14 so that chroma at half that size, 43 x 7, fits
    // exactly.
    EXPECT_TRUE(matches(nv12_luma(half), block_means(y, 2)(cv::Rect(0, 0, 86, 14))));
    EXPECT_TRUE(matches(nv12_chroma(half), half_uv));
  }
  for (const cv::Mat& quarter : {binning_by4_nv12(join_nv12(y, uv)), binning_by4_y_uv(y, uv)}) {
    EXPECT_TRUE(matches(nv12_luma(quarter), block_means(y, 4)(cv::Rect(0, 0, 42, 6))));
    // Chroma is halved twice with rounding in between, which can differ from a single mean of 16
    // values.
    EXPECT_TRUE(matches(nv12_chroma(quarter), block_means(half_uv, 2)));
  }
  // Six rows of NV12 are four of luma and two of chroma. A quarter of 4 x 4 is one pixel, and an
  // even side leaves nothing.
  EXPECT_TRUE(binning_by4_nv12(noise({4, 6}, CV_8U)).empty());
}

TEST(Blur, MatchesOpenCvWithReplicatedBorders) {
  for (cv::Size size : {kOddSize, cv::Size(64, 8), cv::Size(1, 1), cv::Size(2, 3)}) {
    // Sums below 2057 are rounded exactly.
    const cv::Mat src = noise(size, CV_8U, 1, 0, 228);
    cv::Mat dst = noise(size, CV_8U, 2), expected;
    blur_3x3_8UC1_neon(as_view(src), dst);
    // Blurring doubles keeps the means unrounded. A ninth never ends in exactly one half, so a
    // tolerance of 0.5 admits only the nearest byte.
    cv::blur(elements(src), expected, {3, 3}, {-1, -1}, cv::BORDER_REPLICATE);
    EXPECT_TRUE(matches(dst, expected, 0.5)) << size;
    cv::pyrDown(src, expected, {}, cv::BORDER_REPLICATE);
    EXPECT_TRUE(matches(pyrDown_8UC1_neon(as_view(src)), expected)) << size;
  }
}

TEST(Morphology, MatchesOpenCv) {
  const struct {
    cv::Size size;
    int d, max_val, one_in;
  } cases[] = {{kOddSize, 2, 255, 20}, {kOddSize, 3, 127, 20},     {kOddSize, 40, 1, 500},
               {{3, 2}, 9, 255, 3},    {{300, 200}, 14, 255, 400}, {kOddSize, 5, 255, 30},
               {{2, 3}, 5, 255, 3}};
  for (const auto& c : cases) {
    // About one pixel in one_in is set, to max_val. The even windows, 2, 40 and 14, have no middle
    // pixel, so the kernel must also agree with OpenCV on which side reaches further.
    const cv::Mat specks = (noise(c.size, CV_32S, 1, 0, c.one_in) == 0) & c.max_val;
    // The holes are the inverse of the specks, so erosion has isolated zeros to spread.
    const cv::Mat holes = c.max_val - specks, window = cv::Mat::ones(c.d, c.d, CV_8U);
    cv::Mat mask = as_view(specks), expected;
    dilate_rect_binary_8UC1(mask, c.max_val, c.d);
    cv::dilate(specks, expected, window);
    EXPECT_TRUE(matches(mask, expected)) << "dilation by " << c.d;
    mask = as_view(holes);
    erode_rect_binary_8UC1(mask, c.max_val, c.d);
    cv::erode(holes, expected, window);
    EXPECT_TRUE(matches(mask, expected)) << "erosion by " << c.d;
  }
}

TEST(Morphology, DilatesByAWindowOfItsOwnWidthAndHeightAsOpenCvDoes) {
  const struct {
    cv::Size size, window;
  } cases[] = {{kOddSize, {41, 7}}, {kOddSize, {4, 31}}, {{300, 200}, {1, 9}},
               {{3, 2}, {5, 3}},    {kOddSize, {5, 3}},  {kOddSize, {3, 5}}};
  for (const auto& c : cases) {
    const cv::Mat specks = (noise(c.size, CV_32S, 1, 0, 300) == 0) & 255;
    cv::Mat mask = as_view(specks), expected;
    dilate_rect_binary_8UC1(mask, 255, c.window);
    cv::dilate(specks, expected, cv::Mat::ones(c.window, CV_8U));
    EXPECT_TRUE(matches(mask, expected)) << "dilation by " << c.window;
  }
}

TEST(Morphology, JudgesOtherValuesByTheWindowsSum) {
  // Any non-zero sum dilates, so a lone 1 sets its neighbours to 127. Erosion keeps a pixel only
  // if the sum is that of a full window: 126 + 128 + 127 = 381 = 3 * 127 stays, while 128 + 127 +
  // 127 = 382 becomes 0. The kept first pixel shows that places outside the image count as 127.
  cv::Mat1b faint({1, 5}, {0, 0, 0, 1, 0}), uneven({1, 5}, {126, 128, 127, 127, 127});
  dilate_rect_binary_8UC1(faint, 127, 3);
  EXPECT_TRUE(matches(faint, cv::Mat1b({1, 5}, {0, 0, 127, 127, 127})));
  erode_rect_binary_8UC1(uneven, 127, 3);
  EXPECT_TRUE(matches(uneven, cv::Mat1b({1, 5}, {127, 127, 0, 127, 127})));
}

TEST(WindowKernels, RefuseWhatTheyCannotDo) {
  cv::Mat grey(8, 8, CV_8U), floats(8, 8, CV_32F), pairs(8, 8, CV_8UC2);
  // Eight columns need a destination of (8 + 1) >> 1 = 4, so grey cannot be its own pyrDown
  // destination.
  expect_refusals({
      {"src.depth() == 0", [&] { binning_by4_8UC1_neon(floats); }},
      {"elements == 0 || dst.channels()", [&] { binning_by2_8UC2_neon(pairs, grey); }},
      {"dst.cols == (src.cols + 1) >> 1", [&] { pyrDown_8UC1_neon(grey, grey); }},
      {"max_val > 0 && d > 1", [&] { erode_rect_binary_8UC1(grey, 255, 1); }},
  });
}

}  // namespace
}  // namespace qohdr::test
