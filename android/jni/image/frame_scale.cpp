#include "image/frame_scale.h"

#include <algorithm>
#include <cmath>

namespace qohdr {

FrameScale::FrameScale(cv::Size luma) {
  constexpr double kSetFor = 2560;  // luma pixels: the diagonal of a frame of 2048 x 1536
  factor_ = std::max(1.0, std::hypot(luma.width, luma.height) / kSetFor);
}

int FrameScale::level(int level) const { return level + cvRound(std::log2(factor_)); }

}  // namespace qohdr
