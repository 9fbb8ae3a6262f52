// A face model with hand-set weights, for tests that need the detector to find something:
//
//   facecnn::FaceDetector detector(facecnn::MarkerModel());
//
// Its "face" is a marker: a filled square of level 232 or more on a ground of 200 or less. Measured
// in the longer side of the image given to Detect, the 256-pixel network finds markers of 0.18 to
// 0.24, and the 96-pixel network alone finds those of 0.48 to 0.64. Other bright things must keep a
// marker's side away. The box lies on the marker to within a tenth of its side.
#pragma once

#include <span>

#include "facecnn/model/face_graph.h"

namespace facecnn {

// Valid for the rest of the process.
std::span<const uint8_t> MarkerModel();

// The same with boxes that reach `forehead` network pixels above the marker, which shows which way
// was up.
FaceWeights MarkerWeights(float forehead);

}  // namespace facecnn
