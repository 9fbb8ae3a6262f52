// Geometry of facial landmarks.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "facecnn/face_detector.h"

namespace facecnn {

struct Point {
  float x, y;
};

// One face of a landmark tracker. Only the points are read.
struct LandmarkRecord {
  std::array<uint8_t, 4> head;
  std::array<Point, 106> points;
  std::array<uint8_t, 12> tail;
};
static_assert(sizeof(LandmarkRecord) == 864);

// The bounding box of each face's points.
std::vector<FaceBox> FaceBoxesFromLandmarks(std::span<const LandmarkRecord> faces);

// (x, y) -> (a·x - b·y + tx, b·x + a·y + ty)
struct SimilarityTransform {
  float a = 0, b = 0, tx = 0, ty = 0;
};

// The least-squares fit from each source point to the target point of the same index. All zeros if
// the points do not determine one.
SimilarityTransform FitSimilarityTransform(std::span<const Point> target,
                                           std::span<const Point> source);

}  // namespace facecnn
