/*
 * Checks and pairs the planes of a capture, and derives from 4x4 binnings the curves that bring
 * one exposure to another's brightness.
 */
#include "align/exposures.h"

#include <algorithm>

#include "image/brightness_curve.h"
#include "neon/binning.h"
#include "support/check.h"

namespace qohdr {
namespace {

cv::Mat curve_between(const cv::Mat& from, const cv::Mat& to, bool brighten) {
  cv::Mat curve;
  get_curve(to, from, curve, brighten, curve_border(from.size()));
  return curve;
}

}  // namespace

Exposures::Exposures(const std::vector<cv::Mat>& y, const std::vector<cv::Mat>& uv, int ref)
    : ref_(ref) {
  // Tests `ref` before y[ref] is read below; an empty capture fails here too, since no index is in
  // range.
  QO_ASSERT(ref >= 0 && ref < std::ssize(y) && uv.size() == y.size());
  for (size_t i = 0; i < y.size(); ++i) {
    frames_.push_back({y[i], uv[i]});
    QO_ASSERT(frames_[i].has_size(y[ref].size()));
  }
}

std::vector<GpuPlanes> Exposures::destinations(const SharedImages& y,
                                               const SharedImages& uv) const {
  QO_ASSERT(y.size() == frames_.size() && uv.size() == frames_.size());
  std::vector<GpuPlanes> images;
  for (size_t i = 0; i < frames_.size(); ++i) {
    QO_ASSERT(y[i] && y[i]->dims() == size() && y[i]->type == CV_8UC1);
    // Two-channel chroma at half size: 4000x3000 luma needs a 2000x1500 image here.
    QO_ASSERT(uv[i] && uv[i]->dims() == size() / 2 && uv[i]->type == CV_8UC2);
    images.push_back({*y[i], *uv[i]});
  }
  return images;
}

BinnedLuma::BinnedLuma(const cv::Mat& luma) : full(luma), quarter(binning_by4_8UC1_neon(luma)) {}

cv::Mat brightening_curve(const BinnedLuma& darker, const BinnedLuma& brighter) {
  return curve_between(darker.quarter, brighter.quarter, /*brighten=*/true);
}

cv::Mat matching_curve(const BinnedLuma& from, const BinnedLuma& to) {
  // The sums compare brightness only while both binnings have one size. Equal sums, 500 against
  // 500, pass false for `brighten`.
  return curve_between(from.quarter, to.quarter, cv::sum(to.quarter)[0] > cv::sum(from.quarter)[0]);
}

}  // namespace qohdr
