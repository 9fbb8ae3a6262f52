#include "facecnn/detect/landmarks.h"

#include <algorithm>

#include "facecnn/math/fixed_point.h"
#include "facecnn/math/matrix.h"

namespace facecnn {

std::vector<FaceBox> FaceBoxesFromLandmarks(std::span<const LandmarkRecord> faces) {
  std::vector<FaceBox> boxes;
  for (const LandmarkRecord& face : faces) {
    Point low{100000.0f, 100000.0f};
    Point high{-10000.0f, -10000.0f};
    for (const Point& point : face.points) {
      low = {std::min(low.x, point.x), std::min(low.y, point.y)};
      high = {std::max(high.x, point.x), std::max(high.y, point.y)};
    }
    boxes.push_back({Truncate(low.x), Truncate(low.y), Truncate(high.x), Truncate(high.y)});
  }
  return boxes;
}

SimilarityTransform FitSimilarityTransform(std::span<const Point> target,
                                           std::span<const Point> source) {
  constexpr int kUnknowns = 4;
  std::vector<float> design;
  std::vector<float> observed;
  for (size_t i = 0; i < std::min(target.size(), source.size()); ++i) {
    const auto [x, y] = source[i];
    design.insert(design.end(), {x, -y, 1, 0, y, x, 0, 1});
    observed.insert(observed.end(), {target[i].x, target[i].y});
  }
  const int equations = static_cast<int>(observed.size());

  // The normal equations: (AᵀA)·solution = Aᵀb.
  std::vector<float> transposed(design.size());
  TransposeMatrixF32(design.data(), equations, kUnknowns, transposed.data());
  float normal[kUnknowns * kUnknowns];
  float right_side[kUnknowns];
  MultiplyMatrixF32(transposed.data(), kUnknowns, equations, design.data(), kUnknowns, normal);
  MultiplyMatrixF32(transposed.data(), kUnknowns, equations, observed.data(), 1, right_side);
  if (!InvertMatrixF32(normal, kUnknowns, kUnknowns)) return {};

  float solution[kUnknowns];
  MultiplyMatrixF32(normal, kUnknowns, kUnknowns, right_side, 1, solution);
  return {solution[0], solution[1], solution[2], solution[3]};
}

}  // namespace facecnn
