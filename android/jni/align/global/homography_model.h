// What the robust homography estimators are made of: four-point samples, the exact model of a
// sample, and the errors of all correspondences under a model.
#pragma once

#include <array>
#include <opencv2/core.hpp>
#include <optional>
#include <span>
#include <vector>

namespace qohdr {

// Point i of one list corresponds to point i of the other.
using PointList = std::span<const cv::Point2f>;

inline constexpr int modelPoints = 4;
using PointQuad = std::array<cv::Point2f, modelPoints>;

// Four correspondences: just enough to fix a homography.
struct MinimalSample {
  PointQuad src;
  PointQuad dst;
};

// Where `h` takes `p`. The last coefficient of `h` counts as 1.
inline cv::Point2f project(const cv::Matx33f& h, cv::Point2f p) {
  const float w = h(2, 0) * p.x + h(2, 1) * p.y + 1.f;
  return {(h(0, 0) * p.x + h(0, 1) * p.y + h(0, 2)) / w,
          (h(1, 0) * p.x + h(1, 1) * p.y + h(1, 2)) / w};
}

// False when three points of either side lie on a line, or when the homography would fold the
// plane.
bool checkMinimalSubset(const MinimalSample& sample);

// Draws samples until one passes checkMinimalSubset.
std::optional<MinimalSample> getSubset(PointList m1, PointList m2, cv::RNG& rng, int maxAttempts);

// Eight equations, each its eight coefficients and its right-hand side.
using AugmentedSystem = std::array<std::array<double, 9>, 8>;

// Gaussian elimination with partial pivoting. A singular system gives values that are not finite.
std::array<double, 8> solveLinearSystemGauss(AugmentedSystem a);

// The homography that takes `src` exactly onto `dst`, with 1 as its last coefficient.
cv::Matx33d solveHomography4pt(const PointQuad& src, const PointQuad& dst);

// The sample's homography, or nothing where that is not finite.
std::optional<cv::Matx33d> fitHomographyMinimal(const MinimalSample& sample);

// err[i] is the squared distance between m2[i] and the place to which the model takes m1[i].
void computeReprojError(PointList m1, PointList m2, const cv::Matx33d& model,
                        std::vector<float>& err);

// Whether a correspondence with the squared error `err` is missed by `thresh` pixels at most.
inline bool is_inlier(float err, float thresh) { return err <= thresh * thresh; }

// The number of correspondences that the model misses by `thresh` pixels at most. Fills `err`.
int findInliers(PointList m1, PointList m2, const cv::Matx33d& model, std::vector<float>& err,
                float thresh);

// The sum of max(0, thresh² - err[i]): an inlier counts the more the closer it is. Fills `err`.
float computeModelScore(PointList m1, PointList m2, const cv::Matx33d& model,
                        std::vector<float>& err, float thresh);

}  // namespace qohdr
