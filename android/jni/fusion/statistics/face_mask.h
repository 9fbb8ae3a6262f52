// The faces that a capture found, as the fusion reads them.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// The rear search finds no face narrower than a fifteenth of a view that shows half the frame's
// width: a thirtieth of the mask's longer side.
inline constexpr int kLeastFaceDivisor = 30;

// At an eighth of the frames' size, CV_8UC1: face boxes are 1 on 0, a segmenter's person runs from
// 0 to 255.
struct FaceMask {
  cv::Mat mask = {};        // empty if there is no face
  float max_face_area = 0;  // of the largest face box, in pixels of the mask

  bool empty() const { return mask.empty(); }
};

}  // namespace qohdr
