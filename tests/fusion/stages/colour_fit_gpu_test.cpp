#include "fusion/stages/colour_fit.h"

#include <opencv2/imgproc.hpp>

#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

// A square of a deep red with a fine shading, whose luma the fusion left where its red would need
// 268, on a grey ground, with patches that fit already: a paler red, a white and a pink highlight,
// and beside it a pale grey strip, a tooth beside a lip.
// Places are in chroma pixels of a 128 x 128 frame, scaled by `scale`.
struct Frame {
  static constexpr int kShade = 4;  // grey levels of luma, either way
  static inline const cv::Vec2b kDeepRed{106, 205}, kPaleRed{118, 180}, kPink{124, 150};

  explicit Frame(int scale)
      : scale(scale),
        luma(cv::Size(256, 256) * scale, CV_32FC1, cv::Scalar(110)),
        uv(cv::Size(128, 128) * scale, CV_8UC2, cv::Scalar(128, 128)) {
    paint(deep_red, 160, kDeepRed);
    paint(at(5, 100, 20), 120, kPaleRed);
    paint(at(100, 5, 20), 250, {128, 128});
    paint(at(100, 100, 20), 240, kPink);
    paint(beside, 225, {128, 128});
    for (int y = 0; y < luma.rows; ++y)
      for (int x = 0; x < luma.cols; ++x)
        if (deep_red.contains({x / 2, y / 2}))
          luma.at<float>(y, x) += (x / 4 + y / 4) % 2 ? kShade : -kShade;
  }

  cv::Rect at(int x, int y, int side) const {
    return {x * scale, y * scale, side * scale, side * scale};
  }

  void paint(cv::Rect where, float level, cv::Vec2b chroma) {
    luma(cv::Rect(where.tl() * 2, where.size() * 2)).setTo(level);
    uv(where).setTo(cv::Scalar(chroma[0], chroma[1]));
  }

  // Full-range BT.601, each luma pixel with its block's chroma, saturated as a picture is.
  cv::Mat red_of(const cv::Mat& y, const cv::Mat& chroma) const {
    cv::Mat red(y.size(), CV_32FC1);
    for (int r = 0; r < y.rows; ++r)
      for (int c = 0; c < y.cols; ++c)
        red.at<float>(r, c) =
            std::clamp(y.at<float>(r, c) + 1.402f * (chroma.at<cv::Vec2b>(r / 2, c / 2)[1] - 128),
                       0.0f, 255.0f);
    return red;
  }

  int scale;
  cv::Mat luma, uv;
  const cv::Rect deep_red = at(40, 40, 48);
  const cv::Rect beside = {deep_red.br().x, deep_red.y, 8 * scale, deep_red.height};
};

// Places further than `margin` chroma pixels from the deep red.
cv::Mat away_from(const Frame& frame, int margin, cv::Size size, int per_chroma_pixel) {
  cv::Mat away(size, CV_8UC1, cv::Scalar(255));
  const cv::Rect near(frame.deep_red.x - margin, frame.deep_red.y - margin,
                      frame.deep_red.width + 2 * margin, frame.deep_red.height + 2 * margin);
  away(cv::Rect(near.tl() * per_chroma_pixel, near.size() * per_chroma_pixel)).setTo(0);
  return away;
}

class ColourFit : public GpuTest, public testing::WithParamInterface<int> {};

TEST_P(ColourFit, LowersADeepRedTillItFitsAndKeepsItsShadingAndWhatFitsAlready) {
  const Frame frame(GetParam());
  ClImage luma = upload_as(frame.luma, kHalf);
  ClImage chroma(frame.uv);
  fit_colours_under_white(luma, chroma);
  const cv::Mat y = luma.to_mat(), uv = chroma.to_mat();

  // Inside the deep red, away from its rim, in luma pixels.
  const cv::Rect inside((frame.deep_red.tl() + cv::Point(8, 8) * frame.scale) * 2,
                        (frame.deep_red.size() - cv::Size(16, 16) * frame.scale) * 2);
  const cv::Mat red = frame.red_of(y, uv)(inside);
  EXPECT_LT(cv::countNonZero(red >= 250), red.total() / 20) << "the red is still blown";
  cv::Scalar mean, shading;
  cv::meanStdDev(red, mean, shading);
  EXPECT_GT(shading[0], 0.7 * Frame::kShade) << "the red came out flat";
  EXPECT_GT(mean[0], 225) << "lowered further than it needs";

  // The hue stays: the chroma scales with the luma.
  const cv::Scalar pair = cv::mean(uv(frame.deep_red)) - cv::Scalar::all(128);
  EXPECT_NEAR(pair[1] / pair[0], (Frame::kDeepRed[1] - 128.0) / (Frame::kDeepRed[0] - 128.0), 0.1);
  const double luma_gain = cv::mean(y(inside))[0] / 160;
  EXPECT_NEAR(pair[1] / (Frame::kDeepRed[1] - 128.0), luma_gain, 0.03);

  // The pale strip, a pixel of chroma away from the red.
  const cv::Rect strip((frame.beside.tl() + cv::Point(1, 0)) * 2,
                       (frame.beside.size() - cv::Size(1, 0)) * 2);
  EXPECT_LE(cv::norm(y(strip), frame.luma(strip), cv::NORM_INF), 0.5) << "the strip was lowered";

  // The ground, the paler red, the white and the pink highlight stay as they were, their luma to a
  // grey level: the lowering's tail reaches them faintly.
  const int margin = 24 * frame.scale;
  EXPECT_LE(cv::norm(y, frame.luma, cv::NORM_INF, away_from(frame, margin, y.size(), 2)), 1);
  EXPECT_EQ(cv::norm(uv, frame.uv, cv::NORM_INF, away_from(frame, margin, uv.size(), 1)), 0);
}

// A red wall in light that falls off across the frame: its red passes white over the brighter
// half. The lowering begins where the red reaches white and grows smoothly, so that the wall stays
// a gradient: no band where it starts, and no brighter place coming out darker than a dimmer one.
TEST_P(ColourFit, ARedThatPassesWhiteOnlyInPartStaysAGradient) {
  const int scale = GetParam();
  cv::Mat luma(cv::Size(256, 64) * scale, CV_32FC1);
  for (int x = 0; x < luma.cols; ++x) luma.col(x).setTo(90 + 100.0 * x / (luma.cols - 1));
  const cv::Mat uv(luma.size() / 2, CV_8UC2, cv::Scalar(Frame::kDeepRed[0], Frame::kDeepRed[1]));
  ClImage fused = upload_as(luma, kHalf), chroma(uv);
  fit_colours_under_white(fused, chroma);
  cv::Mat profile;
  cv::reduce(fused.to_mat(), profile, 0, cv::REDUCE_AVG);

  const float* level = profile.ptr<float>();
  // Where the red fits well below white, at 230, and at the bright end.
  const int fits = static_cast<int>((230 - 108 - 90) / 100.0 * (luma.cols - 1));
  EXPECT_LE(cv::norm(profile.colRange(0, fits), luma(cv::Rect(0, 0, fits, 1)), cv::NORM_INF), 0.25);
  EXPECT_LT(level[luma.cols - 1], 190 * 0.93) << "the bright end was not lowered";
  // The rise over every stretch of 8 pixels of the 256 across, from its run where nothing is
  // lowered: a lowering that set in at once would flatten the wall there, or fold it back.
  const int stretch = 8 * scale;
  const float rise = 100.0f * stretch / (luma.cols - 1);
  for (int x = stretch; x < luma.cols; x += stretch) {
    const float risen = level[x] - level[x - stretch];
    ASSERT_GT(risen, 0.25f * rise) << "flat at " << x;
    ASSERT_LT(risen, 1.1f * rise) << "a step at " << x;
  }
}

// A glow round a low sun, across the frame towards its bright end: its luma rises and its colour
// deepens as it does, so that its red passes white over the brighter half. It is lowered there, but
// a place nearer the light never comes out darker than one further from it.
TEST_P(ColourFit, AGlowThatDeepensTowardsItsLightKeepsBrighteningTowardsIt) {
  const int scale = GetParam();
  cv::Mat luma(cv::Size(256, 64) * scale, CV_32FC1);
  cv::Mat uv(luma.size() / 2, CV_8UC2);
  for (int x = 0; x < luma.cols; ++x) luma.col(x).setTo(190 + 36.0 * x / (luma.cols - 1));
  for (int x = 0; x < uv.cols; ++x) {
    const double deep = static_cast<double>(x) / (uv.cols - 1);
    uv.col(x).setTo(cv::Scalar(128 - 35 * deep, 134 + 40 * deep));
  }
  ClImage fused = upload_as(luma, kHalf), chroma(uv);
  fit_colours_under_white(fused, chroma);
  cv::Mat profile;
  cv::reduce(fused.to_mat(), profile, 0, cv::REDUCE_AVG);
  const float* level = profile.ptr<float>();
  const int bright = luma.cols * 3 / 4;
  ASSERT_LT(level[bright], luma.at<float>(0, bright) - 4) << "the glow was not lowered";
  const int stretch = 8 * scale;
  for (int x = stretch; x < luma.cols; x += stretch)
    ASSERT_GT(level[x] - level[x - stretch], 0) << "darker towards the light at " << x;
}

// A pale blue sky whose blue passes white all across the frame, its luma rising towards the
// horizon into the highlights, where its colours no longer count among those that near white. Its
// lowering is handed back as its luma rises, never so fast that the sky rises there much faster
// than before the fit: handed back over the last levels before the highlights alone, it rose three
// times as fast, a band along its line of that level.
TEST_P(ColourFit, ASkyRisingIntoTheHighlightsIsHandedBackGradually) {
  const int scale = GetParam();
  constexpr float kFrom = 205, kTo = 255;  // grey levels of luma
  cv::Mat luma(cv::Size(256, 64) * scale, CV_32FC1);
  for (int x = 0; x < luma.cols; ++x)
    luma.col(x).setTo(kFrom + (kTo - kFrom) * x / (luma.cols - 1));
  const cv::Mat uv(luma.size() / 2, CV_8UC2, cv::Scalar(150, 112));
  ClImage fused = upload_as(luma, kHalf), chroma(uv);
  fit_colours_under_white(fused, chroma);
  cv::Mat profile;
  cv::reduce(fused.to_mat(), profile, 0, cv::REDUCE_AVG);
  const float* level = profile.ptr<float>();
  ASSERT_LT(level[0], kFrom - 2) << "the sky was not lowered";
  EXPECT_GT(level[luma.cols - 1], kTo - 3) << "the brightest of the sky was lowered";
  const int stretch = 8 * scale;
  const float rise = (kTo - kFrom) * stretch / (luma.cols - 1);
  float steepest = 0;
  for (int x = stretch; x < luma.cols; x += stretch) {
    const float risen = level[x] - level[x - stretch];
    ASSERT_GT(risen, 0) << "darker towards the horizon at " << x;
    steepest = std::max(steepest, risen / rise);
  }
  EXPECT_LT(steepest, 1.8f) << "a band where the lowering is handed back";
}

// A deep red wall in bright light, its luma at 218, where its red would need 326: it is lowered
// till it fits under white as a dimmer one is, for being bright does not make it a highlight.
TEST_P(ColourFit, ABrightWallOfOneColourIsFittedAsADimmerOneIs) {
  Frame frame(GetParam());
  frame.paint(frame.deep_red, 218, Frame::kDeepRed);
  ClImage luma = upload_as(frame.luma, kHalf);
  ClImage chroma(frame.uv);
  fit_colours_under_white(luma, chroma);
  const cv::Rect inside((frame.deep_red.tl() + cv::Point(8, 8) * frame.scale) * 2,
                        (frame.deep_red.size() - cv::Size(16, 16) * frame.scale) * 2);
  const cv::Mat red = frame.red_of(luma.to_mat(), chroma.to_mat())(inside);
  EXPECT_LT(cv::countNonZero(red >= 255), red.total() / 20) << "the bright wall is still clipped";
  EXPECT_GT(cv::mean(red)[0], 225) << "lowered further than it needs";
}

// A skin of mid-tone luma beside a deep red that passes white: the red is lowered, the skin, whose
// own brightest channel stays far below white, keeps its level and its colour.
TEST_P(ColourFit, AMidToneColourBesideOneNearingWhiteKeepsItsLevel) {
  Frame frame(GetParam());
  const cv::Rect skin = {frame.deep_red.x - 12 * frame.scale, frame.deep_red.y, 12 * frame.scale,
                         frame.deep_red.height};
  frame.paint(skin, 140, {110, 155});
  ClImage luma = upload_as(frame.luma, kHalf);
  ClImage chroma(frame.uv);
  fit_colours_under_white(luma, chroma);
  const cv::Mat y = luma.to_mat(), uv = chroma.to_mat();
  EXPECT_LT(cv::mean(y(cv::Rect(frame.deep_red.tl() * 2, frame.deep_red.size() * 2)))[0], 155)
      << "the red was not lowered";
  // A pixel of chroma away from the red.
  const cv::Rect inside(skin.tl(), skin.size() - cv::Size(1, 0));
  const cv::Rect on_luma(inside.tl() * 2, inside.size() * 2);
  EXPECT_LE(cv::norm(y(on_luma), frame.luma(on_luma), cv::NORM_INF), 0.5) << "the skin was lowered";
  EXPECT_LE(cv::norm(uv(inside), frame.uv(inside), cv::NORM_INF), 1) << "the skin was paled";
}

INSTANTIATE_TEST_SUITE_P(FrameSizes, ColourFit, testing::Values(1, 4));

}  // namespace
}  // namespace qohdr::test
