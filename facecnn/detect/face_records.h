// Scored boxes: how they come out of the network's heads, and how they are thinned out.
#pragma once

#include <span>
#include <vector>

#include "facecnn/face_detector.h"
#include "facecnn/image/image.h"

namespace facecnn {

struct FaceDetectRecord {
  FaceBox box;
  float score;  // the higher one wins every merge

  bool operator==(const FaceDetectRecord&) const = default;
};
using FaceRecords = std::vector<FaceDetectRecord>;

inline constexpr size_t kMaxFaceRecords = 4096;

// A position in whole pixels, bounded so that a box's sides fit an int whatever a model says.
int ToCorner(float position);

// Whether the boxes share at least a quarter of the smaller one.
bool IsSameFace(const FaceBox& a, const FaceBox& b);

// The outputs of the heads of model/face_graph.h, as planar real values.
struct FaceHeads {
  Size cells;
  std::span<const float> scores;
  std::span<const float> boxes;
};

// A record for each sub-cell whose face score reaches both `threshold` and the whole part of its
// background score. Of candidates for the same face the first keeps the place and the best fills
// it. Corners are in pixels of the network's input.
FaceRecords DecodeFaces(const FaceHeads& heads, float threshold);

// Of each two records of the same face drops the weaker (on a tie the earlier), then those that
// score below `threshold`.
FaceRecords FilterFaces(const FaceRecords& records, float threshold);

// The last step of Detect, in the frame's pixels: nothing if there is a crowd, else the faces that
// lie well enough inside the frame and are larger than its longer side over `min_face_divisor`.
std::vector<FaceBox> SelectFaces(const FaceRecords& records, Size frame, int min_face_divisor);

}  // namespace facecnn
