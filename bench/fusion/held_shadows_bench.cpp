// The fusion's own steps at 12 MP beside the same arithmetic written as whole-image OpenCV calls on
// one thread. "ratio" is our time over theirs.
#include <opencv2/imgproc.hpp>

#include "bench/side_by_side.h"
#include "fusion/stages/held_shadows.h"
#include "image/smooth_ramp.h"

namespace qohdr::bench {
namespace {

struct Images {
  // Noise, whose shadows lie everywhere: no band of the frame is passed over.
  cv::Mat reference = random_frame(CV_8U), fused = random_frame(CV_8U);
  cv::Mat out;
};

Images& m() {
  static Images images;
  return images;
}

// The held shadows' lift, one whole-image call after another.
void keep_held_shadows_whole(cv::Mat& fused, const cv::Mat& reference) {
  const cv::Size small = fused.size() / 4;
  cv::Mat reference_small, fused_small, table(1, 256, CV_32F), weight, share, lift, lift_full;
  cv::resize(reference, reference_small, small, 0, 0, cv::INTER_AREA);
  cv::resize(fused, fused_small, small, 0, 0, cv::INTER_AREA);
  for (int v = 0; v < 256; ++v) table.at<float>(v) = 1 - smooth_ramp(40, 64, v);
  cv::LUT(reference_small, table, weight);
  reference_small.convertTo(reference_small, CV_32F);
  fused_small.convertTo(fused_small, CV_32F);
  cv::Mat shortfall = weight.mul(reference_small - fused_small);
  cv::GaussianBlur(shortfall, shortfall, {}, 4, 4, cv::BORDER_REFLECT);
  cv::GaussianBlur(weight, share, {}, 4, 4, cv::BORDER_REFLECT);
  lift = cv::max(shortfall / cv::max(share, 0.05f), 0);
  lift.setTo(0, share < 0.05f);
  cv::Mat(lift.mul(cv::min(share * 2.0f, 1))).convertTo(lift, CV_8U);
  cv::resize(lift, lift_full, fused.size(), 0, 0, cv::INTER_LINEAR);
  cv::add(fused, lift_full, fused);
}

// Ours shares its work out over the capture's workers.
SIDE_BY_SIDE(keep_held_shadows,
             (m().out = m().fused.clone(), keep_held_shadows(m().out, m().reference)),
             (m().out = m().fused.clone(), keep_held_shadows_whole(m().out, m().reference)));

}  // namespace
}  // namespace qohdr::bench
