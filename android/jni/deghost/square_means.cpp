/*
 * Returns references into a cache indexed by side, valid while the object lives.
 */
#include "deghost/square_means.h"

#include <opencv2/imgproc.hpp>

#include "support/check.h"

namespace qohdr {

const cv::Mat& SquareMeans::over(int side) const {
  QO_ASSERT(side >= 1 && side <= kLargestSide);
  // Callers of one side wait here until its blur is done.
  std::call_once(taken_[side], [&] { cv::blur(image_, means_[side], {side, side}); });
  return means_[side];
}

}  // namespace qohdr
