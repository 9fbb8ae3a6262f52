/*
 * Paints the faces that a caller's detector finds into a mask at an eighth of the image's size.
 * The luma is turned first so that the detector sees faces upright, and each box it reports is
 * turned back and scaled down before it is painted. The luma stays turned for the caller.
 */
#include "fusion/statistics/engine_face_mask.h"

#include <algorithm>
#include <optional>

#include "image/turns.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {
namespace {

// Where a face of the turned image lay before the turn.
std::optional<cv::Rect> turned_back(const FaceDetectInfo& face, cv::Size turned, int degrees) {
  const int from_right = turned.width - face.x - face.width;
  const int from_bottom = turned.height - face.y - face.height;
  switch (degrees) {
    case 0:
      return cv::Rect(face.x, face.y, face.width, face.height);
    case 90:
      // In a turned plane 480 wide, a face at (100, 40) of 80 x 120 has 300 columns to its right,
      // so it lay at (40, 300) and measured 120 x 80.
      return cv::Rect(face.y, from_right, face.height, face.width);
    case 180:
      return cv::Rect(from_right, from_bottom, face.width, face.height);
    case 270:
      HDR_LOG_HERE();
      return cv::Rect(from_bottom, face.x, face.height, face.width);
    default:
      return std::nullopt;
  }
}

}  // namespace

void getFaceMask(cv::Mat& luma, FaceMask& faces, int rotation, FaceDetectEngine& engine) {
  std::vector<cv::Rect> rects;
  getFaceMaskRects(luma, faces, rotation, engine, rects);
}

void getFaceMaskRects(cv::Mat& luma, FaceMask& faces, int rotation, FaceDetectEngine& engine,
                      std::vector<cv::Rect>& rects) {
  constexpr int kScale = 8;
  // The engine is told only a width and a height, so rows must follow each other without gaps.
  QO_ASSERT(luma.type() == CV_8UC1 && luma.isContinuous());
  luma = turned_clockwise(luma, rotation);
  std::vector<FaceDetectInfo> found;
  engine.detect({luma.data, luma.cols, luma.rows}, found);
  HDR_LOGD("face_size: %zu", found.size());

  for (const FaceDetectInfo& face : found) {
    const std::optional<cv::Rect> box = turned_back(face, luma.size(), rotation);
    if (!box) continue;
    // Position and size are each rounded down: 300 becomes 37, and a face less than 8 pixels wide
    // gets a width of 0 but is still listed.
    const cv::Rect rect(box->x / kScale, box->y / kScale, box->width / kScale,
                        box->height / kScale);
    faces.mask(rect).setTo(1);
    rects.push_back(rect);
    faces.max_face_area = std::max(faces.max_face_area, static_cast<float>(rect.area()));
  }
}

}  // namespace qohdr
