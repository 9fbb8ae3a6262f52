// A thing that covers a given share of the frame, or moves across it, covers and moves more pixels
// of a larger frame: sizes and motions set for one frame size, scaled to the frame at hand.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// Sizes and motions set for a frame of 2048 x 1536 luma pixels grow with the frame's diagonal
// beyond it, so that they span as much of any frame. A smaller frame keeps them: a thing may move
// as many pixels in it, and they already span most of it. What is a matter of pixels, a patch, a
// noise window, a sub-pixel slack, is the same at any size.
class FrameScale {
 public:
  explicit FrameScale(cv::Size luma);  // of the frame, or of the zoomed region, at full size

  // Pixels, as set for 2048 x 1536: a motion or a length; an odd length across; an area.
  int length(int pixels) const { return cvRound(pixels * factor_); }
  int odd(int pixels) const { return 2 * cvRound((pixels - 1) / 2 * factor_) + 1; }
  int area(int pixels) const { return cvRound(pixels * factor_ * factor_); }
  // The size of an image of this frame, shrunk to as many pixels across it as it would have at
  // 2048 x 1536. A smaller frame's images keep theirs.
  cv::Size shrunk(cv::Size image) const {
    return {cvRound(image.width / factor_), cvRound(image.height / factor_)};
  }
  // A pyramid level, as set for 2048 x 1536: the level whose pixels span as much of the frame.
  int level(int level) const;

 private:
  double factor_;  // at least 1
};

}  // namespace qohdr
