// Face boxes as a mask: 1 inside them, at an eighth of the frame's size.
#pragma once

#include <qohdr/qohdr.h>

#include <opencv2/core.hpp>

namespace qohdr {

inline constexpr int kFaceMaskScale = 8;

// The host's boxes beyond these are neither reduced to the mask's scale nor used.
inline constexpr int kMaxHostFaces = 8;

struct BoxMask {
  cv::Mat mask;
  float max_face_area = 0;  // of the largest painted box, in pixels of the mask

  // Leaves out a box that is empty or touches the mask's edge.
  void paint(const HDRMetaData::Face& box);
};

// From the host's boxes, which are at the mask's scale already. The mask is empty if they cover
// next to nothing.
BoxMask host_face_mask(const HDRMetaData& meta, cv::Size frame_size);

}  // namespace qohdr
