/*
 * Masks motion in frames 2 and 3, then repairs frame 0 from frame 1. Frames are compared on their
 * binned copies, and the masks found there are enlarged to the burst's size. The result holds
 * frame 3's mask first and frame 2's second. Frame 0 is changed through its GPU images, although
 * the burst is passed as const.
 */
#include <cmath>

#include "deghost/channels.h"
#include "deghost/map_filters.h"
#include "deghost/motion_masks.h"
#include "deghost/paths/paths.h"
#include "deghost/repair.h"
#include "deghost/source_weight.h"
#include "deghost/tone_residual.h"
#include "image/color_curves.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {
namespace {

cv::Mat mask_of_frame_2(const Burst& burst) {
  constexpr int kMotionDifference = 25;
  return enlarged(get_mask_largest_channel_8UC3_ev_10(burst.binned[1].bgr, burst.binned[2].bgr,
                                                      kMotionDifference),
                  burst.size());
}

// Divides by the size of `a`, so both images must have the same size. At 1000 by 750 pixels, sums
// 300,000 apart give 0.4 and pass. Only averages are compared, so content that merely moved goes
// unnoticed.
bool equally_bright(const cv::Mat& a, const cv::Mat& b) {
  constexpr float kMostMeanDifference = 0.5f;  // grey levels
  const auto sum = [](const cv::Mat& luma) { return static_cast<float>(cv::sum(luma)[0]); };
  const float mean_difference = std::abs(sum(a) - sum(b)) / a.cols / a.rows;
  HDR_LOGD("scalar diff %f\n", mean_difference);
  return mean_difference < kMostMeanDifference;
}

// Frame 3 only supplies what frame 2 clips, so only motion in those highlights counts.
cv::Mat mask_of_frame_3(const Burst& burst) {
  constexpr int kMotionDifference = 50;
  const cv::Mat& lighter = burst.binned[2].bgr;
  const cv::Mat mask =
      get_mask_largest_channel_8UC3(lighter, burst.binned[3].bgr, kMotionDifference);
  cv::Mat in_highlights(mask.size(), CV_8UC1, cv::Scalar(kMarked));
  // Cloned because plain assignment would make both outputs of `split_darkmask` share one buffer.
  // This half is not used afterwards.
  cv::Mat elsewhere = in_highlights.clone();
  split_darkmask(in_highlights, elsewhere, mask, lighter);
  return enlarged(in_highlights, burst.size());
}

void repair_frame_0_from_1(const Burst& burst) {
  constexpr bool kDump = false;
  constexpr float kNoDarkRelief = 1;
  const BinnedFrame& target = burst.binned[0];
  const BinnedFrame& reference = burst.binned[1];
  ToneCurves curves;
  get_curve_3_search(target.bgr, reference.bgr, curves, true);
  const GpuFrame prediction = ToneResidual(target, reference, curves[0]).predict(burst.frames[1]);
  // The prediction is binned by 4 to match the binned frames it is weighed against.
  const cv::Mat agreement = get_src_weight_largest_channel(
      reference.bgr, binned_by_4(prediction).bgr, target.bgr, kDump, kLevelRamp, kNoDarkRelief);
  blend_into(burst.frames[0], prediction, repair_weight(agreement));
}

}  // namespace

DarkMasks deghost_stagger_reference_1(const Burst& burst) {
  HDR_LOGD("DDDeghost using stagger ref = 1\n");
  QO_ASSERT(burst.count() >= 4);
  DarkMasks masks(2);
  masks[1] = mask_of_frame_2(burst);
  if (equally_bright(burst.binned[3].luma(), burst.binned[2].luma())) {
    // Frame 3 has nothing to add but its ghosts.
    copy_frame(burst.frames[2], burst.frames[3]);
    masks[0] = burst.all_still();
  } else {
    masks[0] = mask_of_frame_3(burst);
  }
  repair_frame_0_from_1(burst);
  return masks;
}

}  // namespace qohdr
