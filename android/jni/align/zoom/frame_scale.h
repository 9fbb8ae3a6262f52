// A thing that moves a given share of the frame moves, and covers, more pixels of a larger frame:
// the motions and sizes with which the search for a thing that moved far looks for it, set for one
// frame size, scaled to the frame at hand.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr::zoom {

// The search's motions and the sizes of what it looks at, a thing and the lace of its texture, are
// set for a frame of 2048 x 1536 luma pixels and grow with the frame's diagonal beyond it, so that
// the search reaches as far across any frame. A smaller frame keeps them: a thing may move as many
// pixels in it, and they already span most of it. What is a matter of pixels, a patch, a noise
// window, a sub-pixel slack, is the same at any size.
class FrameScale {
 public:
  explicit FrameScale(cv::Size luma);  // of the frame, or of the zoomed region, searched

  // Pixels, as set for 2048 x 1536: a motion or a length; an odd length across; an area.
  int length(int pixels) const { return cvRound(pixels * factor_); }
  int odd(int pixels) const { return 2 * cvRound((pixels - 1) / 2 * factor_) + 1; }
  int area(int pixels) const { return cvRound(pixels * factor_ * factor_); }

 private:
  double factor_;  // at least 1
};

}  // namespace qohdr::zoom
