// How much of a repaint's fine detail is kept, and what becomes of the rest.
#include "deghost/repaint_grain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <opencv2/imgproc.hpp>

#include "tests/deghost/burst_fixture.h"

namespace qohdr::test {
namespace {

constexpr int kSide = 256;                 // pixels of the test frames
constexpr double kTexture = 8;             // grey levels: the deviation of the frames' texture
const cv::Rect kRepaired(96, 96, 64, 64);  // where the repair takes the prediction
constexpr int kCell = 8;                   // pixels of the frame for each pixel of the repair map

// Grey 128 with a texture of Gaussian noise of deviation `texture`, the same for the same seed, and
// `grain` more of it from another seed on top.
cv::Mat textured(double grain = 0, int grain_seed = 2, double texture_deviation = kTexture) {
  cv::Mat texture(kSide, kSide, CV_32F);
  cv::RNG(1).fill(texture, cv::RNG::NORMAL, 128, texture_deviation);
  if (grain > 0) {
    cv::Mat more(texture.size(), CV_32F);
    cv::RNG(grain_seed).fill(more, cv::RNG::NORMAL, 0, grain);
    texture += more;
  }
  cv::Mat luma;
  texture.convertTo(luma, CV_8U);
  return luma;
}

GpuFrame on_gpu(const cv::Mat& luma) {
  return {make_cli_copy(luma),
          make_cli_copy(cv::Mat(luma.size() / 2, CV_8UC2, cv::Scalar(128, 128)))};
}

cv::Mat repair_map(int weight = 128) {
  cv::Mat repair = cv::Mat::zeros(kSide / kCell, kSide / kCell, CV_8UC1);
  repair(cv::Rect(kRepaired.tl() / kCell, kRepaired.size() / kCell)).setTo(weight);
  return repair;
}

double rms_difference(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat difference;
  cv::subtract(a, b, difference, cv::noArray(), CV_32F);
  return std::sqrt(cv::mean(difference.mul(difference))[0]);
}

// The deviation of what a blur of one pixel takes away: the grain, and the finest texture.
double grain_of(const cv::Mat& luma) { return fine_detail(luma, 1); }

using RepaintGrainTest = GpuTest;

// Texture and grain are white noise, so that the prediction's detail shares the frame's texture by
// kTexture^2 / (kTexture^2 + grain^2). Where the repair takes the prediction, it holds a pattern
// of its own, which must not count: with no grain at all it would halve the share.
TEST_F(RepaintGrainTest, TheShareIsWhatTheStillPixelsShowOfThePredictionsDetail) {
  const struct {
    double grain;  // grey levels of the prediction's own grain
    double share;
  } kCases[] = {{0, 1}, {kTexture / 2, 0.8}, {kTexture, 0.5}, {2 * kTexture, 0.2}};
  const GpuFrame frame = on_gpu(textured());
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.grain);
    cv::Mat predicted = textured(c.grain);
    cv::Mat checks(kRepaired.size(), CV_8UC1);
    for (int y = 0; y < checks.rows; ++y)
      for (int x = 0; x < checks.cols; ++x) checks.at<uint8_t>(y, x) = (x + y) % 2 ? 40 : 220;
    checks.copyTo(predicted(kRepaired));
    EXPECT_NEAR(shared_fine_detail(on_gpu(predicted), frame, repair_map()), c.share, 0.05);
  }
  // With every pixel repaired there is nothing to tell by, and all is kept.
  EXPECT_EQ(shared_fine_detail(on_gpu(textured(kTexture)), frame, repair_map() + 128), 1);
  // Nor is there where the still pixels of the prediction are a burnt-out sky, flat but for a
  // level of rounding that the frame does not share: counted, it leaves nearly none.
  cv::Mat burnt(kSide, kSide, CV_8UC1);
  cv::randu(burnt, 250, 252);
  textured(kTexture)(kRepaired).copyTo(burnt(kRepaired));
  EXPECT_EQ(shared_fine_detail(on_gpu(burnt), frame, repair_map()), 1);
}

// Frames of a faint detail, some 3 squared levels a pixel, with the prediction's grain as strong
// as the frame's texture, and the still evidence thinning by steps: a still corner of the frame
// shrinking a cell at a time, and the repair taking a level more of every pixel at a time (of the
// 128 that are all). The share must go from the measured half to 1 by small steps. Counted only
// over the wholly still pixels, and at once, it jumped from what the first still cell happened to
// show to 1, and from the half to 1 as soon as the repair took anything of every pixel.
TEST_F(RepaintGrainTest, TheShareMovesLittleAsTheStillPixelsThin) {
  constexpr double kFaint = 2;  // grey levels of the frames' texture, and of the prediction's grain
  const GpuFrame frame = on_gpu(textured(0, 2, kFaint));
  const GpuFrame prediction = on_gpu(textured(kFaint, 2, kFaint));
  const cv::Size cells(kSide / kCell, kSide / kCell);
  const auto still_corner = [&](int step) {
    cv::Mat repair(cells, CV_8UC1, cv::Scalar(128));
    repair(cv::Rect(0, 0, cells.width - step, cells.height - step)).setTo(0);
    return repair;
  };
  const auto taken_everywhere = [&](int step) { return cv::Mat(cells, CV_8UC1, cv::Scalar(step)); };
  const struct {
    std::function<cv::Mat(int)> repair_at;
    int steps;  // to where nothing is still
  } kThinnings[] = {{still_corner, cells.width}, {taken_everywhere, 128}};
  for (const auto& thinning : kThinnings) {
    float before = shared_fine_detail(prediction, frame, thinning.repair_at(0));
    EXPECT_NEAR(before, 0.5, 0.1);
    for (int step = 1; step <= thinning.steps; ++step) {
      SCOPED_TRACE(step);
      const float share = shared_fine_detail(prediction, frame, thinning.repair_at(step));
      EXPECT_GE(share, before - 0.02);
      EXPECT_LT(share, before + 0.1);
      before = share;
    }
    EXPECT_EQ(before, 1);
  }
}

TEST_F(RepaintGrainTest, TheRepaintLosesTheGrainThatTheFrameDoesNotShow) {
  const cv::Mat own = textured();
  const cv::Mat grainy = textured(kTexture);
  const GpuFrame frame = on_gpu(own);
  blend_matching_grain(frame, on_gpu(grainy), repair_map());
  const cv::Mat repainted = frame.y->to_mat();
  // Half of the fine detail stays, and the rest is blurred: the grain's error falls by a third.
  EXPECT_LT(rms_difference(repainted(kRepaired), own(kRepaired)),
            0.75 * rms_difference(grainy(kRepaired), own(kRepaired)));
  EXPECT_NEAR(cv::mean(repainted(kRepaired))[0], cv::mean(grainy(kRepaired))[0], 0.5);
  // Outside the repair's reach, the frame is left alone.
  EXPECT_EQ(cv::norm(repainted.rowRange(0, 80), own.rowRange(0, 80), cv::NORM_INF), 0);
}

// A prediction whose fine detail is all the frame's own, in other tones, is blended whole.
TEST_F(RepaintGrainTest, ThePredictionOfTheFramesOwnDetailIsBlendedWhole) {
  const cv::Mat own = textured();
  const cv::Mat lighter = own + 20;
  const GpuFrame frame = on_gpu(own);
  blend_matching_grain(frame, on_gpu(lighter), repair_map());
  const cv::Rect inside = kRepaired + cv::Point(kCell, kCell) - cv::Size(2, 2) * kCell;
  EXPECT_EQ(cv::norm(frame.y->to_mat()(inside), lighter(inside), cv::NORM_INF), 0);
}

// Frames with grain, and a thing in the bright frame alone. The bright frame is repaired from the
// reference brightened, whose grain the curve makes coarser than the bright frame's own: without
// the matching, the repaint's grain stood at 1.25 times what the frame showed there.
class RepairedGrainTest : public BurstTest {
 protected:
  // Takes the frames with the thing painted in frame `slot` alone at `luma`, and deghosts them.
  void deghost_with_thing_in(int slot, int luma) {
    take({noisy(-12, 1), noisy(0, 2), noisy(6, 3)});
    paint(slot, kThing, luma);
    std::vector<cv::Mat> masks;
    HDRData hdr;
    deghost().deghost_process(Y_, UV_, masks, hdr, 1, cv::Mat(), false);
  }

  static inline const cv::Rect kThing{32, 48, 128, 128};  // left of the window
  static inline const cv::Rect kInsideThing = kThing + cv::Point(16, 16) - cv::Size(32, 32);
};

TEST_F(RepairedGrainTest, TheBrightFramesRepairIsNoGrainierThanTheFrameWas) {
  deghost_with_thing_in(2, 200);
  // Repaired: the thing is gone, and the repaint is no grainier than the frame was there.
  EXPECT_LT(error(frame(2), taken_[2], kInsideThing), kRepaired);
  EXPECT_LT(grain_of(frame(2).y(kInsideThing)), grain_of(taken_[2].y(kInsideThing)));
}

// The same for a thing in the dark frame alone, where the reference is well exposed: the dark
// frame is repainted from the reference darkened, whose grain is none of the dark frame's. Without
// the matching, the repaint kept 1.8 levels of it, and stood 2.65 levels from the noiseless frame.
TEST_F(RepairedGrainTest, TheDarkFramesRepaintIsNearerItsNoiselessPicture) {
  deghost_with_thing_in(0, 120);
  const Frame truth = scene_.render({.ev = -12});
  EXPECT_LT(error(frame(0), truth, kInsideThing), 2.55);
  EXPECT_LT(grain_of(frame(0).y(kInsideThing)), 0.5 * grain_of(taken_[0].y(kInsideThing)));
}

}  // namespace
}  // namespace qohdr::test
