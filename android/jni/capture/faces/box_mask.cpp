/*
 * Turns the host's face boxes into a small mask, and drops the mask when the boxes cover too
 * little of it.
 */
#include "capture/faces/box_mask.h"

#include <algorithm>
#include <span>

#include "support/log.h"

namespace qohdr {

void BoxMask::paint(const HDRMetaData::Face& box) {
  // Right and bottom are exclusive, and a clear cell must remain on every side: in a mask 100
  // wide, left is at least 1 and right at most 99.
  if (box.left < 1 || box.right <= box.left || box.right >= mask.cols) return;
  if (box.top < 1 || box.bottom <= box.top || box.bottom >= mask.rows) return;
  const cv::Rect area(cv::Point(box.left, box.top), cv::Point(box.right, box.bottom));
  mask(area).setTo(1);
  max_face_area = std::max(max_face_area, static_cast<float>(area.area()));
}

BoxMask host_face_mask(const HDRMetaData& meta, cv::Size frame_size) {
  constexpr double kMinFaceShare = 0.0004;
  const int count = std::min(meta.nface, kMaxHostFaces);
  HDR_LOGD("hdr_interface_face faceN %d\n", meta.nface);
  if (count < 1) return {};

  BoxMask faces = {cv::Mat(frame_size / kFaceMaskScale, CV_8UC1, cv::Scalar(0))};
  for (const HDRMetaData::Face& box : std::span(meta.faces, count)) {
    HDR_LOGD("hdr_interface_face %d %d %d %d\n", box.left, box.right, box.top, box.bottom);
    faces.paint(box);
  }

  // Painted cells are 1, so the mean is the covered share: of 187500 cells, at least 75 must be
  // painted.
  const double share = cv::mean(faces.mask)[0];
  HDR_LOGD("face_ratio:%f\n", share);
  if (share < kMinFaceShare) {
    HDR_LOGD("%s:%d, ", __FILE__, __LINE__);
    HDR_LOGD("status:    invalid_face_mask!!!\n");
    faces.mask.release();
  }
  return faces;
}

}  // namespace qohdr
