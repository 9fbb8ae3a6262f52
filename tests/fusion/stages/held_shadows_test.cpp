#include "fusion/stages/held_shadows.h"

#include <gtest/gtest.h>

namespace qohdr {
namespace {

constexpr int kSide = 256;
const cv::Rect kShadow(96, 96, 64, 64);
const cv::Rect kInside(104, 104, 48, 48);  // the shadow, away from its edges

// `surround` with a shadow at `shadow` that carries a fine checker of +-`detail`.
cv::Mat scene(int surround, int shadow, int detail) {
  cv::Mat image(kSide, kSide, CV_8UC1, surround);
  for (int y = kShadow.y; y < kShadow.br().y; ++y)
    for (int x = kShadow.x; x < kShadow.br().x; ++x)
      image.at<uchar>(y, x) = static_cast<uchar>(shadow + ((x / 2 + y / 2) % 2 ? detail : -detail));
  return image;
}

// The places further than `margin` pixels from the shadow.
cv::Mat beyond(int margin) {
  cv::Mat outside(kSide, kSide, CV_8U, 1);
  outside(cv::Rect(kShadow.x - margin, kShadow.y - margin, kShadow.width + 2 * margin,
                   kShadow.height + 2 * margin)) = 0;
  return outside;
}

double mean_in(const cv::Mat& image, const cv::Rect& box) { return cv::mean(image(box))[0]; }

double detail_in(const cv::Mat& image, const cv::Rect& box) {
  cv::Scalar mean, deviation;
  cv::meanStdDev(image(box), mean, deviation);
  return deviation[0];
}

TEST(HeldShadows, LiftsOnlyAShadowThatCameOutBelowTheReference) {
  struct Case {
    const char* name;
    int reference_shadow, fused_shadow;
    bool lifted;
  };
  const Case cases[] = {
      {"darker than the reference", 30, 14, true},
      {"already brighter", 30, 40, false},
      {"no shadow but darker", 90, 60, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const cv::Mat reference = scene(220, c.reference_shadow, 4);
    // The highlights round the shadow are lowered on purpose.
    const cv::Mat before = scene(190, c.fused_shadow, 8);
    cv::Mat fused = before.clone();
    keep_held_shadows(fused, reference);

    // The lift fades out over the highlights within some 48 pixels of the shadow, a third of it
    // from 16 pixels on.
    EXPECT_LE(cv::norm(fused, before, cv::NORM_INF, beyond(16)), 5) << "a glow";
    EXPECT_EQ(cv::norm(fused, before, cv::NORM_INF, beyond(64)), 0) << "the highlights moved";
    EXPECT_GE(cv::countNonZero(fused >= before), fused.total()) << "a pixel was lowered";
    if (c.lifted) {
      EXPECT_GE(mean_in(fused, kInside), mean_in(reference, kInside) - 1);
      EXPECT_NEAR(detail_in(fused, kInside), detail_in(before, kInside), 0.5) << "detail lost";
    } else {
      EXPECT_EQ(cv::norm(fused, before, cv::NORM_INF), 0);
    }
  }
}

// The step works through a tall frame band by band; a shadow comes out the same wherever it lies
// against the bands' edges.
TEST(HeldShadows, LiftsAShadowAlikeWhereverItLiesAgainstTheBands) {
  const cv::Size frame(256, 1024);
  const cv::Rect around(0, -160, 256, 384);  // the shadow with all that its lift reaches
  cv::Mat lifted[2];
  for (int k = 0; k < 2; ++k) {
    const int top = 288 + 68 * k;  // 17 rows apart at the small size, half a band and a row
    cv::Mat reference(frame, CV_8UC1, 220), fused(frame, CV_8UC1, 190);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        // A ramp, so that the lift varies from row to row.
        reference.at<uchar>(top + y, 96 + x) = static_cast<uchar>(20 + y / 4 + (x / 2 + y / 2) % 2);
        fused.at<uchar>(top + y, 96 + x) = static_cast<uchar>(8 + x / 8);
      }
    keep_held_shadows(fused, reference);
    lifted[k] = fused(around + cv::Point(0, top));
  }
  EXPECT_GT(mean_in(lifted[0], {96, 160, 64, 64}), 25);
  EXPECT_EQ(cv::norm(lifted[0], lifted[1], cv::NORM_INF), 0);
}

}  // namespace
}  // namespace qohdr
