#include "fusion/stages/front_blend.h"

#include <opencv2/imgproc.hpp>

#include "fusion/v2/stages.h"
#include "tests/fusion/aligned_burst.h"
#include "tests/fusion/cable.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

using FrontBlendTest = GpuTest;

// A front frame's luma: a mid-grey left half, and a right half at `background` strewn with small
// specks at `speck`, one 2048 x 1536 pixel each.
cv::Mat1b bright_with_specks(int background, int speck) {
  constexpr int kSpeckSpacing = 8;  // pixels of a 2048 x 1536 frame
  cv::Mat1b y(1536, 2048, 128);
  y(cv::Rect(1024, 0, 1024, 1536)) = background;
  for (int r = kSpeckSpacing / 2; r < y.rows; r += kSpeckSpacing) {
    for (int c = 1024 + kSpeckSpacing / 2; c < y.cols; c += kSpeckSpacing) y(r, c) = speck;
  }
  return y;
}

// The brighter frames are weighed by their brightest pixel nearby, at a quarter of the frame. A
// larger frame's quarter shows a speck that a 2048 x 1536 frame's quarter averages away, and must
// not trust its brighter frames less for it: the same picture takes the same weights at any size.
TEST_F(FrontBlendTest, TheSamePictureIsWeighedAlikeAtAnySize) {
  const std::vector<cv::Mat1b> pictures = {bright_with_specks(40, 60), bright_with_specks(100, 250),
                                           bright_with_specks(180, 255)};
  std::vector<cv::Mat> weights[2];
  FrameLuts luts;
  float lighten = 0;
  for (const int larger : {0, 1}) {
    const cv::Size size = larger ? cv::Size(4096, 3072) : cv::Size(2048, 1536);
    AlignedBurst burst(Scene(size), {-24, -12, 0}, SELFIE_CAMERA1);
    for (int k = 0; k < 3; ++k) {
      cv::resize(pictures[k], burst.frames[k].y, size, 0, 0, cv::INTER_NEAREST);
      burst.frames[k].uv = cv::Scalar(128, 128);
    }
    cv::Mat uv;
    MergeState state(burst.upload(), burst.args, burst.hdr_data, uv, burst.debug_info);
    if (!larger) {  // both sizes are weighed by the same curves
      state.make_thumbnails();
      const v2::Scene scene = v2::measure_scene(state);
      luts = scene.luma_luts();
      lighten = scene.lighten;
    }
    const FrontBlend blend = blend_front_frames(state, state.upload_dark_masks(), luts, lighten,
                                                DarkestFramesHighlights::kAsBlended);
    for (const SharedImage& weight : blend.weights) {
      cv::Mat w;
      weight->to_mat().convertTo(w, CV_32F);
      cv::resize(w, w, {64, 48}, 0, 0, cv::INTER_AREA);
      weights[larger].push_back(w);
    }
  }
  const cv::Rect bright(40, 8, 16, 32);  // away from the edge between the halves
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const double at_2mp = cv::mean(weights[0][k](bright))[0];
    const double larger = cv::mean(weights[1][k](bright))[0];
    EXPECT_NEAR(larger, at_2mp, 0.02);
  }
}

// The cable over a clipped sky (cable.h): the two finest levels took it from the reference, well
// exposed there, at 30 % of the sky; they now take it from the darker frames, near the darkness
// that those show.
TEST_F(FrontBlendTest, AThinDarkCableKeepsItsDarknessAgainstAClippedSky) {
  constexpr int kCable = 1000, kShadows = 1000;
  AlignedBurst burst(Scene(cv::Size(2048, 1536)), {-24, -12, 0}, SELFIE_CAMERA1);
  for (int k = 0; k < 3; ++k) {
    cable::paint(burst.frames[k].y, cable::kBracket[k], kCable, kShadows);
    burst.frames[k].uv = cv::Scalar(128, 128);
  }
  cv::Mat uv;
  MergeState state(burst.upload(), burst.args, burst.hdr_data, uv, burst.debug_info);
  state.make_thumbnails();
  const v2::Scene scene = v2::measure_scene(state);
  const FrontBlend blend = blend_front_frames(state, state.upload_dark_masks(), scene.luma_luts(),
                                              scene.lighten, DarkestFramesHighlights::kAsBlended);
  cv::Mat luma;
  blend.fused_pyramid.back()->to_mat().convertTo(luma, CV_32F);
  for (int level = static_cast<int>(blend.fused_pyramid.size()) - 2; level >= 0; --level) {
    cv::Mat detail;
    blend.fused_pyramid[level]->to_mat().convertTo(detail, CV_32F);
    cv::pyrUp(luma, luma, detail.size());
    luma += detail;
  }
  const double core = cv::mean(luma(cv::Rect(kCable + 3, 200, 1, 600)))[0];
  const double sky = cv::mean(luma(cv::Rect(kCable + 200, 200, 100, 600)))[0];
  EXPECT_LT(core / sky, 0.15) << core << " against " << sky;
}

}  // namespace
}  // namespace qohdr::test
