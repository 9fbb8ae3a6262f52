/*
 * Fits polynomials by solving normal equations with a ridge term, and evaluates them at the 256
 * levels. The robust fit repeats this on random samples, turns each fit into a curve, gathers the
 * points near that curve, and fits once more to the largest such set.
 */
#include "image/polyfit.h"

#include <algorithm>
#include <iterator>

#include "support/check.h"

namespace qohdr {
namespace {

// The points within five levels of the curve, in any direction.
std::vector<cv::Point> inliers_of(const LevelCurve& curve, const std::vector<cv::Point>& pts) {
  constexpr int kRadius = 5;
  const auto is_near = [&](cv::Point point) {
    // Distance is taken to the curve's values at whole levels, not just vertically, so steep
    // stretches keep their points: on the curve 10 * t, the point (10, 130) is 30 off at its own x
    // but matches t = 13 with dx = -3 and dy = 0.
    for (int t = std::max(point.x - kRadius, 0); t < std::min(point.x + kRadius, 256); ++t) {
      const double dx = point.x - t, dy = point.y - curve[t];
      if (dx * dx + dy * dy <= kRadius * kRadius) return true;
    }
    return false;
  };
  std::vector<cv::Point> inliers;
  std::ranges::copy_if(pts, std::back_inserter(inliers), is_near);
  return inliers;
}

}  // namespace

cv::Mat polyfit_ridge(const std::vector<cv::Point>& pts, int degree) {
  constexpr double kRidge = 0.5;
  QO_ASSERT(degree >= 1);
  // The normal equations hold powers up to 255^8, too ill-conditioned for single precision.
  const int terms = degree + 1;
  // The ridge on the diagonal keeps the system solvable when the points have fewer distinct x than
  // there are terms. Without points the moments stay zero, and so do the coefficients.
  cv::Mat_<double> normal = cv::Mat_<double>::eye(terms, terms) * kRidge;
  cv::Mat_<double> moments(terms, 1, 0.0);
  std::vector<double> powers(terms, 1);
  for (const cv::Point& point : pts) {
    for (int k = 1; k < terms; ++k) powers[k] = powers[k - 1] * point.x;
    for (int i = 0; i < terms; ++i) {
      moments(i) += powers[i] * point.y;
      for (int j = 0; j < terms; ++j) normal(i, j) += powers[i] * powers[j];
    }
  }
  cv::Mat coefficients;
  cv::solve(normal, moments, coefficients, cv::DECOMP_LU);
  coefficients.convertTo(coefficients, CV_32F);
  return coefficients;
}

cv::Mat ransac_polyfit(const std::vector<cv::Point>& pts, int degree) {
  constexpr int kMinSample = 10;
  constexpr int kRounds = 20;
  QO_ASSERT(!pts.empty());
  const int count = static_cast<int>(pts.size());
  // A third of the points, but at least 10 and at most all: 90 points give 30, 12 give 10, 6 give
  // 6, and in the last case one round is run.
  std::vector<cv::Point> sample(std::min(std::max(count / 3, kMinSample), count));
  const int rounds = sample.size() < pts.size() ? kRounds : 1;

  cv::RNG random;  // always starts from the same state
  std::vector<cv::Point> consensus;
  for (int round = 0; round < rounds; ++round) {
    for (cv::Point& point : sample) point = pts[random.uniform(0, count)];
    auto inliers = inliers_of(sample_polynomial(polyfit_ridge(sample, degree)), pts);
    // The strict comparison keeps the earliest round on a tie.
    if (inliers.size() > consensus.size()) consensus = std::move(inliers);
  }
  return polyfit_ridge(consensus, degree);
}

LevelCurve sample_polynomial(const cv::Mat& coefficients) {
  QO_ASSERT(coefficients.type() == CV_32FC1 && coefficients.cols == 1);
  LevelCurve curve{};
  for (int level = 0; level < 256; ++level) {
    double power = 1;
    for (int k = 0; k < coefficients.rows; ++k, power *= level) {
      curve[level] += coefficients.at<float>(k) * power;
    }
  }
  return curve;
}

cv::Mat polyfit_curve(const std::vector<cv::Point>& pts, int degree, float* vertex) {
  QO_ASSERT(degree >= 2);
  const cv::Mat coefficients = polyfit_ridge(pts, degree);
  *vertex = -coefficients.at<float>(1) / coefficients.at<float>(2);
  // The copy is needed because the curve is a temporary that dies with this statement.
  return cv::Mat(sample_polynomial(coefficients), /*copyData=*/true);
}

}  // namespace qohdr
