#include "gpu/ops/color.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "gpu/ops/binning.h"
#include "gpu/ops/low_light_chroma.h"
#include "neon/color.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

using cv::Mat;

const cv::Size kSize(76, 28);

Mat shrunk(const Mat& m, int factor) {
  Mat small;
  cv::resize(m, small, m.size() / factor, 0, 0, cv::INTER_AREA);
  return small;
}

// OpenCV's full-range conversion, whose chroma comes in the other order.
Mat to_bgr(const Mat& y, const Mat& uv) {
  Mat full_uv, ycrcb(y.size(), CV_8UC3), bgr;
  cv::resize(uv, full_uv, y.size(), 0, 0, cv::INTER_NEAREST);
  cv::mixChannels(std::vector{y, full_uv}, std::vector{ycrcb}, {0, 0, 1, 2, 2, 1});
  cv::cvtColor(ycrcb, bgr, cv::COLOR_YCrCb2BGR);
  return bgr;
}

class Color : public GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    y = ClImage(luma);
    uv = ClImage(chroma);
    dst_y = poisoned(kSize, CV_8UC1);
    dst_uv = poisoned(kSize / 2, CV_8UC2);
  }

  void expect_frame(const Mat& expected_bgr, double tolerance) {
    Mat ycrcb, expected_y(kSize, CV_8UC1), full_uv(kSize, CV_8UC2);
    cv::cvtColor(expected_bgr, ycrcb, cv::COLOR_BGR2YCrCb);
    cv::mixChannels(std::vector{ycrcb}, std::vector{expected_y, full_uv}, {0, 0, 1, 2, 2, 1});
    EXPECT_TRUE(matches(dst_y, expected_y, tolerance));
    EXPECT_TRUE(matches(dst_uv, shrunk(full_uv, 2), tolerance));
  }

  const Mat luma = noise(kSize, CV_8UC1), chroma = noise(kSize / 2, CV_8UC2, 2, 80, 176);
  const Mat bgr = to_bgr(luma, chroma);
  const Mat curves[3] = {table_of(CV_8U, [](int v) { return v / 2; }),
                         table_of(CV_8U, [](int v) { return 40 + 0.7 * v; }),
                         table_of(CV_8U, [](int v) { return 255 - v; })};
  ClImage y, uv, dst_y, dst_uv;
};

TEST_F(Color, ConversionsAgreeWithOpenCvAndTheCpu) {
  ClImage converted = poisoned(kSize, CV_8UC3);
  ocl_yuv2bgr(y, uv, converted);
  EXPECT_TRUE(matches(converted, bgr, 1));
  EXPECT_TRUE(matches(converted, yuv2bgr_neon(luma, chroma), 2));

  const Mat colorful = noise(kSize, CV_8UC3);
  ocl_bgr2yuv(ClImage(colorful), dst_y, dst_uv);
  expect_frame(colorful, 1);

  Mat planes[3], expected;
  cv::split(converted.to_mat(), planes);
  ClImage b(kSize, CV_8U), g(kSize, CV_8U), r(kSize, CV_8U);
  ocl_yuv_to_splited_bgr(y, uv, b, g, r);
  EXPECT_TRUE(matches(b, planes[0]));
  ocl_yuv_to_splited_bgr_lut(y, uv, b, g, r, ClImage(curves[2]));
  EXPECT_TRUE(matches(r, 255 - planes[2]));
  ocl_get_max_frome_3channels(y, uv, dst_y);
  EXPECT_TRUE(matches(dst_y, cv::max(cv::max(planes[0], planes[1]), planes[2])));
}

TEST_F(Color, FramesAreBinnedIntoBgr) {
  ClImage half = poisoned(kSize / 2, CV_8UC3), quarter = poisoned(kSize / 4, CV_8UC3);
  ocl_binning_yuv_by2_bgr(y, uv, half);
  ocl_binning_yuv_by4_bgr(y, uv, quarter);
  EXPECT_TRUE(matches(half, to_bgr(shrunk(luma, 2), chroma), 1));
  EXPECT_TRUE(matches(quarter, to_bgr(shrunk(luma, 4), shrunk(chroma, 2)), 2));
}

TEST_F(Color, RecolouringWorksInBgr) {
  const ClImage luts[] = {ClImage(curves[0]), ClImage(curves[1]), ClImage(curves[2])};
  Mat all_curves, expected;
  cv::merge(curves, 3, all_curves);
  cv::LUT(bgr, all_curves, expected);
  ocl_yuv_bgr_lut_yuv(y, uv, dst_y, dst_uv, luts);
  expect_frame(expected, 1);

  const Mat offsets = noise({3, 2}, CV_8UC3, 3, 108, 148);
  Mat stretched;
  cv::resize(offsets, stretched, kSize);
  cv::LUT(bgr, curves[1], expected);
  cv::addWeighted(expected, 1, stretched, 1, -128, expected);
  ocl_yuv_lut_add_shift(y, uv, luts[1], offsets, dst_y, dst_uv);
  expect_frame(expected, 2);
}

TEST_F(Color, AClippedChannelTakesItsShareOfTheClippedStep) {
  constexpr int kClip = 252;
  // 200 at kClip - 1, and a step of 40 above it.
  const Mat lut = table_of(CV_8U, [](int v) { return v < kClip ? v - 51 : 240; });
  const ClImage luts[] = {ClImage(lut), ClImage(lut), ClImage(lut)};
  const struct {
    int y, u;               // of the frame; v is 128
    int share_b, share_gr;  // of the step, 255 for all of it
    cv::Scalar bgr;
  } cases[] = {
      {253, 128, 255, 255, {240, 240, 240}},
      {253, 128, 0, 0, {200, 200, 200}},
      // Equal steps take the mean of the shares.
      {253, 128, 255, 0, {213, 213, 213}},
      // Only blue clips, and it alone takes its share.
      {200, 158, 64, 255, {210, 139, 149}},
      // Nothing clips: the table alone.
      {100, 128, 0, 0, {49, 49, 49}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    const Mat share_gr(cv::Size(3, 2), CV_8UC1, c.share_gr);
    const ClImage shares[] = {ClImage(Mat(cv::Size(3, 2), CV_8UC1, c.share_b)), ClImage(share_gr),
                              ClImage(share_gr)};
    ocl_yuv_bgr_lut_clipped_share_yuv(ClImage(Mat(kSize, CV_8UC1, c.y)),
                                      ClImage(Mat(kSize / 2, CV_8UC2, cv::Scalar(c.u, 128))), dst_y,
                                      dst_uv, luts, shares, kClip);
    expect_frame(Mat(kSize, CV_8UC3, c.bgr), 1);
  }
}

// The table entries that a frame's pixel looks up in B, G and R: the float colour, rounded.
cv::Vec3i table_entries(const Mat& y, const Mat& uv, int row, int column) {
  const cv::Vec2b chroma = uv.at<cv::Vec2b>(row / 2, column / 2);
  const float luma = y.at<uint8_t>(row, column), u = chroma[0] - 128.0f, v = chroma[1] - 128.0f;
  const float levels[] = {luma + 1.773f * u, luma + (-0.344f * u - 0.714f * v), luma + 1.403f * v};
  cv::Vec3i entries;
  for (int c = 0; c < 3; ++c)
    entries[c] = static_cast<int>(std::clamp(levels[c] + 0.5f, 0.0f, 255.0f));
  return entries;
}

// The cells' tails pixel by pixel: each channel's still pixels that clip in the reference, their
// steps, and the dark frame's still pixels sorted, the brightest as many as clip. `still` is the
// frame binned by `binning`.
Mat cell_tails(const Mat& reference_y, const Mat& reference_uv, const Mat& dark_y,
               const Mat& dark_uv, const Mat& still, int binning, const Mat (&luts)[3], int clip) {
  const cv::Size cells((reference_y.cols + kTailCell - 1) / kTailCell,
                       (reference_y.rows + kTailCell - 1) / kTailCell);
  Mat tails(cells, CV_32SC(9), cv::Scalar::all(0));
  for (int row = 0; row < cells.height; ++row) {
    for (int cell = 0; cell < cells.width; ++cell) {
      int* sums = tails.ptr<int>(row) + 9 * cell;
      std::vector<int> seen[3];
      for (int y = row * kTailCell; y < std::min(reference_y.rows, (row + 1) * kTailCell); ++y) {
        for (int x = cell * kTailCell; x < std::min(reference_y.cols, (cell + 1) * kTailCell);
             ++x) {
          if (!still.at<uint8_t>(std::min(y / binning, still.rows - 1),
                                 std::min(x / binning, still.cols - 1)))
            continue;
          const cv::Vec3i level = table_entries(reference_y, reference_uv, y, x);
          const cv::Vec3i shown = table_entries(dark_y, dark_uv, y, x);
          for (int c = 0; c < 3; ++c) {
            seen[c].push_back(shown[c]);
            if (level[c] < clip) continue;
            sums[3 * c] += 1;
            sums[3 * c + 1] += luts[c].at<uint8_t>(level[c]) - luts[c].at<uint8_t>(clip - 1);
          }
        }
      }
      for (int c = 0; c < 3; ++c) {
        std::sort(seen[c].begin(), seen[c].end(), std::greater<>());
        sums[3 * c + 2] = std::accumulate(seen[c].begin(), seen[c].begin() + sums[3 * c], 0);
      }
    }
  }
  return tails;
}

// Frames whose channels cross the clip in most cells, in sizes whose last cells and spans are cut
// short, and a mask that leaves some pixels out, at the binning that it is given.
TEST_F(Color, TheCellTailsAreWhatTheirPixelsShow) {
  constexpr int kClip = 252;
  const Mat luts[] = {
      table_of(CV_8U, [](int v) { return v < kClip ? 0.8 * v : 200 + 9 * (v - 251); }),
      table_of(CV_8U, [](int v) { return v < kClip ? v - 30 : 240; }),
      table_of(CV_8U, [](int v) { return v < kClip ? v / 2 : 125; })};
  const ClImage tables[] = {ClImage(luts[0]), ClImage(luts[1]), ClImage(luts[2])};
  const struct {
    cv::Size size;
    int binning;
  } cases[] = {{{100, 70}, 4}, {{64, 64}, 4}, {{100, 70}, 8}};
  for (const auto& [size, binning] : cases) {
    SCOPED_TRACE(testing::Message() << size << " binned by " << binning);
    const Mat reference_y = noise(size, CV_8UC1, 3, 236, 256);
    const Mat reference_uv = noise(size / 2, CV_8UC2, 4, 118, 138);
    const Mat dark_y = noise(size, CV_8UC1, 5), dark_uv = noise(size / 2, CV_8UC2, 6, 100, 156);
    const Mat still = noise(size / binning, CV_8UC1, 7, 0, 2) * 255;
    const Mat expected =
        cell_tails(reference_y, reference_uv, dark_y, dark_uv, still, binning, luts, kClip);
    ClImage tails = poisoned(expected.size(), CV_32SC(9));
    ocl_clipped_cell_tails(ClImage(reference_y), ClImage(reference_uv), ClImage(dark_y),
                           ClImage(dark_uv), ClImage(still), binning, tables, kClip, tails);
    EXPECT_TRUE(matches(tails, expected));
    // A map binned otherwise than it is said to be is refused, not read at the wrong pixels.
    EXPECT_THROW(
        ocl_clipped_cell_tails(ClImage(reference_y), ClImage(reference_uv), ClImage(dark_y),
                               ClImage(dark_uv), ClImage(still), 2 * binning, tables, kClip, tails),
        cv::Exception);
    // The fixture clips in every channel.
    const Mat sums = expected.reshape(1, static_cast<int>(expected.total()));
    for (int c = 0; c < 3; ++c) EXPECT_GT(cv::sum(sums.col(3 * c))[0], 100) << c;
  }
}

TEST_F(Color, ADarkFrameIsRebuiltExceptWhereTheReferenceIsInDoubt) {
  const ClImage luts[] = {ClImage(curves[0]), ClImage(curves[1]), ClImage(curves[0])};
  const ClImage grey(Mat(kSize / 2, CV_8UC2, cv::Scalar::all(128)));
  const struct {
    int reference, own, weight;
    cv::Scalar bgr;
  } cases[] = {
      {100, 120, 128, {50, 110, 50}},
      {100, 120, 64, {85, 115, 85}},
      {100, 120, 0, {120, 120, 120}},
      {250, 220, 128, {220, 220, 220}},  // a highlight that the reference has lost
      {250, 20, 128, {113, 198, 113}},   // a ghost, raised to the curves at 226
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    dst_y = ClImage(Mat(kSize, CV_8UC1, c.own));
    dst_uv.set_to_128();
    ocl_get_dark(ClImage(Mat(kSize, CV_8UC1, c.reference)), grey, dst_y, dst_uv,
                 ClImage(Mat(kSize, CV_8UC1, c.weight)), luts[0], luts[1], luts[2]);
    expect_frame(Mat(kSize, CV_8UC3, c.bgr), 1);
  }
}

TEST_F(Color, BrighteningKeepsTheHue) {
  const ClImage dim(Mat(kSize, CV_8UC1, 60)), tint(Mat(kSize / 2, CV_8UC2, cv::Scalar(120, 144)));
  ocl_get_bright(dim, tint, ClImage(table_of(CV_8U, [](int v) { return 2 * v; })), dst_y, dst_uv);
  EXPECT_TRUE(matches(dst_y, Mat(kSize, CV_8UC1, 120)));
  EXPECT_TRUE(matches(dst_uv, Mat(kSize / 2, CV_8UC2, cv::Scalar(112, 160)), 1));
}

TEST_F(Color, CorrectionShrinksOnlyWhatLeavesTheGamut) {
  const struct {
    float y, u, expected_y, expected_u;
  } cases[] = {{100, 160, 100, 160}, {237.27f, 160, 237.27f, 138}, {300, 160, 255, 128}};
  for (const auto& test : cases) {
    ClImage plane_y = upload_as(cv::Mat1f(2, 18, test.y), kHalf);
    ClImage u = upload_as(cv::Mat1f(1, 9, test.u), kHalf),
            v = upload_as(cv::Mat1f(1, 9, 128), kHalf);
    ocl_YUV_correct(plane_y, u, v, plane_y, u, v);
    EXPECT_TRUE(matches(plane_y, cv::Mat1f(2, 18, test.expected_y), 0.1));
    EXPECT_TRUE(matches(u, cv::Mat1f(1, 9, test.expected_u), 0.1));
  }
}

TEST_F(Color, LowLightChromaFavoursColourfulFramesUnlessThereIsAFace) {
  const cv::Size size = kSize / 2;
  const auto flat = [&](int type, cv::Scalar value) {
    return make_cli_copy(Mat(size, type, value));
  };
  const SharedImages ys = {flat(CV_8U, 50), flat(CV_8U, 100), flat(CV_8U, 50)};
  const SharedImages uvs = {flat(CV_8UC2, {128, 128}), flat(CV_8UC2, {128, 128}),
                            flat(CV_8UC2, {112, 144})};
  const ClImage lut(table_of(kHalf, [](int v) { return v / 100.0; }));
  ClImage w[] = {poisoned(size, kHalf), poisoned(size, kHalf), poisoned(size, kHalf)};
  for (bool face : {false, true}) {
    oclGetWeight_3s_uv_ll(ys, uvs, w[0], w[1], w[2], lut, face);
    const cv::Vec3f expected = face ? cv::Vec3f(0.25f, 0.5f, 0.25f) : cv::Vec3f(0.2f, 0.4f, 0.4f);
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(matches(w[k], cv::Mat1f(size, expected[k]), 1e-3));
  }

  // A quarter of the chroma came from a frame far darker than the result.
  ocl_adjuv(upload_as(cv::Mat1f(size, 160), kHalf), upload_as(cv::Mat1f(size, 128), kHalf),
            upload_as(cv::Mat1f(kSize, 190), kHalf), ClImage(Mat(kSize, CV_8U, 40)), dst_uv, w[0]);
  EXPECT_TRUE(matches(dst_uv, Mat(size, CV_8UC2, cv::Scalar(164, 128))));
}

// The chroma of the dark frame is lifted with its light, 1.5 times here. Where a pixel at the fused
// luma cannot hold that much, it shrinks, keeping its hue, until its brightest channel passes white
// by at most 6 levels, or red by 20; a screen would clip the rest and turn the hue.
TEST_F(Color, LowLightChromaIsLiftedWithItsLightAndHeldNearTheGamut) {
  const cv::Size size = kSize / 2;
  const struct {
    float u, v, fused;
    cv::Scalar expected;
  } cases[] = {
      {160, 128, 150, {176, 128}},  // blue 150 + 1.773 * 48 = 235
      {200, 128, 200, {162, 128}},  // blue 200 + 1.773 * 108 = 391, held at 261
      {108, 168, 200, {101, 181}},  // orange: red 200 + 1.403 * 60 = 284, held at 275
      {128, 128, 255, {128, 128}},  // grey
  };
  for (const auto& test : cases) {
    ocl_adjuv(upload_as(cv::Mat1f(size, test.u), kHalf), upload_as(cv::Mat1f(size, test.v), kHalf),
              upload_as(cv::Mat1f(kSize, test.fused), kHalf), ClImage(Mat(kSize, CV_8U, 40)),
              dst_uv, upload_as(cv::Mat1f(size, 1), kHalf));
    EXPECT_TRUE(matches(dst_uv, Mat(size, CV_8UC2, test.expected), 1)) << test.u << " " << test.v;
  }
}

}  // namespace
}  // namespace qohdr::test
