#include "fusion/stages/held_shadows.h"

#include <opencv2/imgproc.hpp>

#include "image/level_curve.h"
#include "image/smooth_ramp.h"

namespace qohdr {
namespace {

constexpr float kDarkFrom = 40;  // levels of the reference: a shadow up to here
constexpr float kDarkTo = 64;    // and none from here
constexpr int kScale = 4;        // the means are taken at a quarter of the size
// Over this many pixels of that size: wide enough that the lift fades more gently than the light
// rises out of a shadow, which would otherwise come out brighter than the tones just above it.
constexpr double kSigma = 4;
constexpr float kLeastShare = 0.05f;
constexpr float kWholeLiftBy = 2;  // the inverse of the shadows' share that takes the whole lift

// 1 in a shadow, 0 above it.
cv::Mat shadow_share(const cv::Mat& reference) {
  return looked_up(reference,
                   [](float level) { return 1 - smooth_ramp(kDarkFrom, kDarkTo, level); });
}

}  // namespace

void keep_held_shadows(cv::Mat& fused, const cv::Mat& reference) {
  CV_Assert(fused.type() == CV_8UC1 && reference.type() == CV_8UC1 &&
            fused.size() == reference.size());
  const cv::Size small(fused.cols / kScale, fused.rows / kScale);
  cv::Mat reference_small, fused_small;
  cv::resize(reference, reference_small, small, 0, 0, cv::INTER_AREA);
  cv::resize(fused, fused_small, small, 0, 0, cv::INTER_AREA);
  const cv::Mat weight = shadow_share(reference_small);
  reference_small.convertTo(reference_small, CV_32F);
  fused_small.convertTo(fused_small, CV_32F);

  // The means over the shadows alone, so that a highlight beside a shadow, which the fusion lowers
  // on purpose, does not count as the shadow's shortfall.
  cv::Mat shortfall = weight.mul(reference_small - fused_small);
  cv::Mat share;
  cv::GaussianBlur(shortfall, shortfall, {}, kSigma, kSigma, cv::BORDER_REFLECT);
  cv::GaussianBlur(weight, share, {}, kSigma, kSigma, cv::BORDER_REFLECT);
  cv::Mat lift = cv::max(shortfall / cv::max(share, kLeastShare), 0);
  lift.setTo(0, share < kLeastShare);

  // Laid on by the shadows' share round each place, not pixel by pixel, so that a texture whose
  // troughs are shadows and whose crests are not keeps its contrast; whole where they are half.
  cv::Mat lift_full;
  cv::Mat(lift.mul(cv::min(share * kWholeLiftBy, 1))).convertTo(lift, CV_8U);
  cv::resize(lift, lift_full, fused.size(), 0, 0, cv::INTER_LINEAR);
  cv::add(fused, lift_full, fused);
}

}  // namespace qohdr
