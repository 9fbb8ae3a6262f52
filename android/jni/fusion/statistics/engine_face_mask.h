// Face masks from a detector that the caller brings, in place of the library's own.
// No capture calls what this file declares; its tests do.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

#include "fusion/statistics/face_mask.h"

namespace qohdr {

// A luma plane without row padding.
struct FaceImageDesc {
  const uint8_t* data;
  int32_t width;
  int32_t height;
  int32_t format = 1;
};

// One face, in the pixels of that plane.
struct FaceDetectInfo {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
};

class FaceDetectEngine {
 public:
  virtual ~FaceDetectEngine() = default;

  // Appends the upright faces that it finds.
  virtual void detect(const FaceImageDesc& image, std::vector<FaceDetectInfo>& faces) = 0;
};

// Turns the continuous CV_8UC1 `luma` clockwise by `rotation` degrees, in place, for the engine to
// see. Sets the faces to 1 in `faces.mask`, which is CV_8UC1 and shows the unturned image at an
// eighth of its size, and raises `faces.max_face_area`. A face beyond the mask throws; any angle
// but 0, 90, 180 and 270 paints nothing.
void getFaceMask(cv::Mat& luma, FaceMask& faces, int rotation, FaceDetectEngine& engine);

// Also appends the painted rectangles.
void getFaceMaskRects(cv::Mat& luma, FaceMask& faces, int rotation, FaceDetectEngine& engine,
                      std::vector<cv::Rect>& rects);

}  // namespace qohdr
