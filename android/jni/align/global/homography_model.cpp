/*
 * Solves the homography of four correspondences exactly and measures how far a model misses a
 * whole list of them. Samples are redrawn until their geometry passes, become eight linear
 * equations, and yield a model only if all its coefficients are finite. Inlier count and score
 * both rest on the same squared errors, written to a buffer that the caller owns and can reuse.
 */
#include "align/global/homography_model.h"

#include <algorithm>
#include <cmath>

#include "support/check.h"

namespace qohdr {
namespace {

constexpr double kNegligible = 1e-12;

using Triangle = std::array<int, 3>;
// Each triangle leaves out one of the four points. Both sides use the same vertex order, so their
// signs can be compared.
constexpr std::array<Triangle, 4> kTriangles = {{{0, 1, 2}, {1, 2, 3}, {0, 2, 3}, {0, 1, 3}}};

float twice_signed_area(const PointQuad& quad, const Triangle& triangle) {
  const cv::Point2f a = quad[triangle[0]], b = quad[triangle[1]], c = quad[triangle[2]];
  return a.x * b.y + b.x * c.y + c.x * a.y - b.x * a.y - c.x * b.y - a.x * c.y;
}

MinimalSample draw_sample(PointList m1, PointList m2, cv::RNG& rng) {
  MinimalSample sample;
  std::array<int, modelPoints> drawn{};
  for (int k = 0; k < modelPoints; ++k) {
    // Redraws an index already taken. With fewer than four points this would never end, which the
    // assertion in getSubset rules out.
    do {
      drawn[k] = rng.uniform(0, static_cast<int>(m1.size()));
    } while (std::count(drawn.begin(), drawn.begin() + k, drawn[k]) > 0);
    sample.src[k] = m1[drawn[k]];
    sample.dst[k] = m2[drawn[k]];
  }
  return sample;
}

}  // namespace

bool checkMinimalSubset(const MinimalSample& sample) {
  size_t flipped = 0;
  for (const Triangle& triangle : kTriangles) {
    const float before = twice_signed_area(sample.src, triangle);
    const float after = twice_signed_area(sample.dst, triangle);
    // Coinciding points end up here too, as distinct indices may hold equal positions.
    if (before == 0 || after == 0) return false;
    if (before * after < 0) ++flipped;
  }
  // All four triangles may turn over together, as in a mirror image. If the last two corners of a
  // square trade places, two of the four turn over and the sample is rejected.
  return flipped == 0 || flipped == kTriangles.size();
}

std::optional<MinimalSample> getSubset(PointList m1, PointList m2, cv::RNG& rng, int maxAttempts) {
  const auto count = std::ssize(m1), count2 = std::ssize(m2);
  QO_ASSERT(count >= modelPoints && count == count2);
  for (int attempt = 0; attempt < maxAttempts; ++attempt) {
    const MinimalSample sample = draw_sample(m1, m2, rng);
    if (checkMinimalSubset(sample)) return sample;
  }
  return std::nullopt;
}

std::array<double, 8> solveLinearSystemGauss(AugmentedSystem a) {
  constexpr int n = 8;
  for (int i = 0; i < n; ++i) {
    int pivot = i;
    for (int k = i + 1; k < n; ++k) {
      // A later row must be larger by more than the tolerance, so near ties keep the earlier one.
      if (std::abs(a[k][i]) - std::abs(a[pivot][i]) > kNegligible) pivot = k;
    }
    std::swap(a[i], a[pivot]);
    for (int k = i + 1; k < n; ++k) {
      if (std::abs(a[k][i]) < kNegligible) continue;
      const double factor = -a[k][i] / a[i][i];
      // Runs up to column n, the right-hand side. Entries left of column i are not read again.
      for (int j = i; j <= n; ++j) a[k][j] += factor * a[i][j];
    }
  }

  std::array<double, n> x{};
  for (int i = n - 1; i >= 0; --i) {
    double known = 0;
    for (int j = i + 1; j < n; ++j) known += a[i][j] * x[j];
    // A pivot of zero is not caught here: the division gives infinity or NaN, which
    // fitHomographyMinimal filters out.
    x[i] = (a[i][n] - known) / a[i][i];
  }
  return x;
}

cv::Matx33d solveHomography4pt(const PointQuad& src, const PointQuad& dst) {
  // Sets only the order of the equations, which can affect pivoting and rounding but not the exact
  // solution.
  constexpr std::array<int, modelPoints> kRowOrder = {0, 1, 3, 2};
  AugmentedSystem system;
  for (int row = 0; row < modelPoints; ++row) {
    const cv::Point2d p = src[kRowOrder[row]], q = dst[kRowOrder[row]];
    // For p = (2, 3) and q = (4, 5) this row is 2, 3, 1, 0, 0, 0, -8, -12 | 4, and its partner for
    // y is 0, 0, 0, 2, 3, 1, -10, -15 | 5.
    system[row] = {p.x, p.y, 1, 0, 0, 0, -p.x * q.x, -p.y * q.x, q.x};
    system[row + modelPoints] = {0, 0, 0, p.x, p.y, 1, -p.x * q.y, -p.y * q.y, q.y};
  }
  const std::array<double, 8> h = solveLinearSystemGauss(system);
  return {h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], 1};
}

std::optional<cv::Matx33d> fitHomographyMinimal(const MinimalSample& sample) {
  const cv::Matx33d model = solveHomography4pt(sample.src, sample.dst);
  if (!std::ranges::all_of(model.val, [](double h) { return std::isfinite(h); })) {
    return std::nullopt;
  }
  return model;
}

void computeReprojError(PointList m1, PointList m2, const cv::Matx33d& model,
                        std::vector<float>& err) {
  const cv::Matx33f h = model;
  err.resize(m1.size());
  for (size_t i = 0; i < m1.size(); ++i) {
    const float x = m1[i].x, y = m1[i].y;
    // Takes the last coefficient as 1 without reading it, so models must be scaled that way. A
    // zero denominator leads to an infinite or NaN error, which is_inlier rejects.
    const float w = 1.f / (h(2, 0) * x + h(2, 1) * y + 1.f);
    const float dx = (h(0, 0) * x + h(0, 1) * y + h(0, 2)) * w - m2[i].x;
    const float dy = (h(1, 0) * x + h(1, 1) * y + h(1, 2)) * w - m2[i].y;
    err[i] = dx * dx + dy * dy;
  }
}

int findInliers(PointList m1, PointList m2, const cv::Matx33d& model, std::vector<float>& err,
                float thresh) {
  computeReprojError(m1, m2, model, err);
  return static_cast<int>(
      std::ranges::count_if(err, [thresh](float e) { return is_inlier(e, thresh); }));
}

float computeModelScore(PointList m1, PointList m2, const cv::Matx33d& model,
                        std::vector<float>& err, float thresh) {
  computeReprojError(m1, m2, model, err);
  const float limit = thresh * thresh;
  float score = 0;
  // With a threshold of 2.5 the limit is 6.25, so errors of 0, 2.25 and 9 add 6.25, 4 and 0. A NaN
  // error adds 0, because std::max then returns its first argument.
  for (const float e : err) score += std::max(0.f, limit - e);
  return score;
}

}  // namespace qohdr
