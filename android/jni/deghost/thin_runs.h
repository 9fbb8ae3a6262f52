// The repair's agreement is measured at an eighth of the size, where a run of disagreement a few
// pixels wide is averaged down to the grain, and the opening that clears specks erases what is
// left: a sliver of a thing whose outline moved otherwise than its texture, or an edge that the
// alignment cut a little short, stays in the frame as a bright or dark line beside the thing. At a
// quarter of the size such a run still stands far from the prediction, and one of some length is
// no speck of grain.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// `repair` (CV_8UC1, 0 to 128, at an eighth of the frame's size) with every long run where the
// lumas `frame` and `predicted` (CV_8UC1, at a quarter of the size) differ far repaired wholly:
// the repair at a quarter of the size, or `repair` itself where there is none.
cv::Mat with_thin_runs(const cv::Mat& repair, const cv::Mat& frame, const cv::Mat& predicted);

// `far` (CV_8UC1, 0 or not) with every 8-connected run of `least` pixels or more painted `value`,
// a pixel larger on every side, and all else 0. Returns whether it painted any.
bool paint_long_runs(cv::Mat& far, int least, int value);

}  // namespace qohdr
