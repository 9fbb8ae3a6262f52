// The face network: a chain of 3 x 3 convolutions with rectifiers that feeds two 1 x 1 heads.
//
// Each cell of 16 x 16 input pixels has 8 x 8 sub-cells. A head's channels come in groups of 64,
// one channel for each sub-cell, row by row. The score head has two groups, face and background;
// the box head has four, the offsets in pixels from the sub-cell's centre to x1, y1, x2 and y2.
#pragma once

#include <array>

#include "facecnn/model/writer.h"

namespace facecnn {

inline constexpr int kCellSize = 16;
inline constexpr int kSubCellsPerSide = 8;
inline constexpr int kSubCells = kSubCellsPerSide * kSubCellsPerSide;
inline constexpr char kScoreHead[] = "pixel-conv";
inline constexpr char kBoxHead[] = "bb-output";

// The network sees (pixel - kPixelMean)·kPixelRate.
inline constexpr float kPixelMean = 128.0f;
inline constexpr float kPixelRate = 0.03125f;

// All that training decides.
struct FaceWeights {
  std::array<ConvParams, 10> trunk;
  ConvParams box_head;
  ConvParams score_head;
};

// The right shapes with zero weights, and face scores that no threshold passes. (With zero scores
// every sub-cell would be a face.)
FaceWeights NeutralFaceWeights();

Bytes WriteFaceModel(const FaceWeights& weights);

}  // namespace facecnn
