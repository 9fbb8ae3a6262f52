// Boxes about what a step reads or changes.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// `box` with `margin` more pixels on every side.
inline cv::Rect grown(cv::Rect box, int margin) {
  const cv::Point by(margin, margin);
  return {box.tl() - by, box.br() + by};
}

// Of grown(box, margin), the part that lies within an image of `size`; empty where none does.
inline cv::Rect grown_within(cv::Rect box, int margin, cv::Size size) {
  return grown(box, margin) & cv::Rect({}, size);
}

}  // namespace qohdr
