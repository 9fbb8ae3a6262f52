/*
 * Searches for a homography by random sampling: one shared loop draws four correspondences at a
 * time, solves them exactly and keeps the model that a caller's rating puts highest. The
 * estimators plug in their own rating and the quality a model must exceed. Refinement is a
 * separate second step: it needs a filled `H` and replaces it only if the score over all points
 * does not drop.
 */
#include "align/global/find_homography.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

#include "support/check.h"

namespace qohdr {
namespace {

constexpr int kAttemptsPerSample = 1000;

enum class Outcome { kNoSample, kNothingAccepted, kExact, kBestOfSamples };

// `quality` has a meaning only with kBestOfSamples; an exact solution is not rated and leaves it
// at 0.
struct Estimate {
  Outcome outcome;
  float quality = 0;

  bool found() const { return outcome == Outcome::kExact || outcome == Outcome::kBestOfSamples; }
};

Estimate deliver(const std::optional<cv::Matx33d>& model, Estimate success, cv::Mat& H) {
  if (!model) {
    H.release();
    return {Outcome::kNothingAccepted};
  }
  // This constructor copies the nine values, so `H` does not point into the optional.
  H = cv::Mat(*model);
  return success;
}

// Keeps the first of the sampled models that `rate` puts highest, if that is above `quality`.
template <typename Rate>
Estimate best_sampled_model(PointList src, PointList dst, cv::Mat& H, int iterations, float quality,
                            Rate rate) {
  const auto count = std::ssize(src), count2 = std::ssize(dst);
  QO_ASSERT(count >= 0 && count2 == count);
  if (count < modelPoints) return {Outcome::kNoSample};
  // Four points allow a single sample, so it is solved once, without drawing or rating.
  if (count == modelPoints) {
    const MinimalSample all = {{src[0], src[1], src[2], src[3]}, {dst[0], dst[1], dst[2], dst[3]}};
    return deliver(fitHomographyMinimal(all), {Outcome::kExact}, H);
  }

  cv::RNG rng(std::numeric_limits<uint64_t>::max());
  std::vector<float> err;
  std::optional<cv::Matx33d> best;
  for (int k = 0; k < iterations; ++k) {
    const std::optional<MinimalSample> sample = getSubset(src, dst, rng, kAttemptsPerSample);
    // Failing in the first round ends the call with `H` untouched; failing in a later one only
    // ends the search and keeps the best model so far.
    if (!sample && k == 0) return {Outcome::kNoSample};
    if (!sample) break;
    const std::optional<cv::Matx33d> model = fitHomographyMinimal(*sample);
    if (!model) continue;
    // The strict comparison keeps the earlier of two equal models and turns down a rating that is
    // NaN.
    if (const float rating = rate(*model, err); rating > quality) {
      quality = rating;
      best = model;
    }
  }
  return deliver(best, {Outcome::kBestOfSamples, quality}, H);
}

// Moves points to their centroid and scales them to a mean distance of √2 from it, where a linear
// fit is well conditioned.
cv::Matx33d normalising_transform(PointList points) {
  cv::Point2d centre;
  for (const cv::Point2f& p : points) centre += cv::Point2d(p);
  centre *= 1.0 / static_cast<double>(points.size());
  double distance = 0;
  for (const cv::Point2f& p : points) distance += cv::norm(cv::Point2d(p) - centre);
  distance /= static_cast<double>(points.size());
  // Points that all coincide have distance 0 and keep scale 1, which avoids a division by zero.
  // For (0, 0) and (2, 0) the centre is (1, 0), the mean distance 1 and the scale √2.
  const double scale = distance > 0 ? std::numbers::sqrt2 / distance : 1;
  return {scale, 0, -scale * centre.x, 0, scale, -scale * centre.y, 0, 0, 1};
}

// Reads only the scales and shifts, so it suits just the matrices of normalising_transform.
cv::Point2d moved(const cv::Matx33d& transform, cv::Point2f p) {
  return {transform(0, 0) * p.x + transform(0, 2), transform(1, 1) * p.y + transform(1, 2)};
}

// The homography with 1 as its last coefficient that takes `src` onto `dst` with the least sum of
// squared linear residuals, or nothing where that is not finite.
std::optional<cv::Matx33d> least_squares_homography(PointList src, PointList dst) {
  const cv::Matx33d from = normalising_transform(src);
  const cv::Matx33d to = normalising_transform(dst);
  const int rows = 2 * static_cast<int>(src.size());
  cv::Mat1d a(rows, 8, 0.0);
  cv::Mat1d b(rows, 1);
  for (int i = 0; i < std::ssize(src); ++i) {
    const cv::Point2d p = moved(from, src[i]);
    const cv::Point2d q = moved(to, dst[i]);
    // x' = (h0·x + h1·y + h2) / (h6·x + h7·y + 1), multiplied by its denominator, is linear in the
    // eight unknowns. Each pair gives one such row for x and one for y.
    const double across[8] = {p.x, p.y, 1, 0, 0, 0, -p.x * q.x, -p.y * q.x};
    const double down[8] = {0, 0, 0, p.x, p.y, 1, -p.x * q.y, -p.y * q.y};
    std::copy(std::begin(across), std::end(across), a[2 * i]);
    std::copy(std::begin(down), std::end(down), a[2 * i + 1]);
    b(2 * i) = q.x;
    b(2 * i + 1) = q.y;
  }
  cv::Mat1d h;
  if (!cv::solve(a, b, h, cv::DECOMP_SVD)) return std::nullopt;
  const cv::Matx33d fitted(h(0), h(1), h(2), h(3), h(4), h(5), h(6), h(7), 1);
  // Normalises the source, applies the fit and returns to pixels. The last coefficient of the
  // product need not be 1, but computeReprojError counts it as 1, hence the division below.
  cv::Matx33d model = to.inv() * fitted * from;
  if (!std::isfinite(model(2, 2)) || model(2, 2) == 0) return std::nullopt;
  model *= 1 / model(2, 2);
  for (const double value : model.val) {
    if (!std::isfinite(value)) return std::nullopt;
  }
  return model;
}

// The upper median. An error that is not a number counts as infinite.
float median_error(std::vector<float>& err) {
  // nth_element needs a consistent ordering, which NaN would break.
  std::ranges::replace_if(
      err, [](float e) { return std::isnan(e); }, std::numeric_limits<float>::infinity());
  // Six errors give index 3, the fourth smallest. The list must not be empty, and afterwards its
  // order no longer matches the points.
  const auto middle = err.begin() + std::ssize(err) / 2;
  std::ranges::nth_element(err, middle);
  return *middle;
}

}  // namespace

float findHomography_RANSAC_score(PointList src, PointList dst, cv::Mat& H, int maxIters,
                                  float threshold) {
  const auto score = [&](const cv::Matx33d& model, std::vector<float>& err) {
    return computeModelScore(src, dst, model, err, threshold);
  };
  // Starting from 0 turns down a model without inliers, whose score is 0.
  const Estimate best = best_sampled_model(src, dst, H, std::max(maxIters, 1), 0, score);
  if (best.outcome == Outcome::kNoSample) return 0;
  if (best.outcome == Outcome::kNothingAccepted) return -1;
  if (best.outcome == Outcome::kExact) return 1;
  // Each point adds at most threshold², so 20 points at 2.5 pixels can reach 125, and a score of
  // 100 returns 0.8.
  return best.quality / (static_cast<float>(src.size()) * threshold * threshold);
}

void refine_on_inliers(PointList src, PointList dst, cv::Mat& H, float threshold) {
  constexpr int kLeastInliers = modelPoints + 1;
  QO_ASSERT(src.size() == dst.size() && H.size() == cv::Size(3, 3) && H.type() == CV_64F);
  const cv::Matx33d model(H);
  std::vector<float> err;
  if (findInliers(src, dst, model, err, threshold) < kLeastInliers) return;
  std::vector<cv::Point2f> near_src;
  std::vector<cv::Point2f> near_dst;
  // `err` still holds the errors under the old model here; the scoring further down overwrites it.
  for (size_t i = 0; i < err.size(); ++i) {
    if (is_inlier(err[i], threshold)) {
      near_src.push_back(src[i]);
      near_dst.push_back(dst[i]);
    }
  }
  const std::optional<cv::Matx33d> refined = least_squares_homography(near_src, near_dst);
  if (!refined) return;
  // The linear fit does not minimise pixel distances, so it can turn out worse in pixels. Both
  // models are therefore scored over all points, outliers included.
  const float before = computeModelScore(src, dst, model, err, threshold);
  if (computeModelScore(src, dst, *refined, err, threshold) >= before) H = cv::Mat(*refined);
}

int findHomography_RANSAC(PointList src, PointList dst, cv::Mat& H, int maxIters, float threshold) {
  const auto inliers = [&](const cv::Matx33d& model, std::vector<float>& err) {
    return static_cast<float>(findInliers(src, dst, model, err, threshold));
  };
  return best_sampled_model(src, dst, H, std::max(maxIters, 1), modelPoints - 1, inliers).found();
}

int findHomography_LMEDS(PointList src, PointList dst, cv::Mat& H, int maxIters) {
  const auto closeness = [&](const cv::Matx33d& model, std::vector<float>& err) {
    computeReprojError(src, dst, model, err);
    // Negated, so that the smallest median rates highest. An infinite median only equals the
    // starting quality and is turned down.
    return -median_error(err);
  };
  constexpr float kWorst = -std::numeric_limits<float>::infinity();
  return best_sampled_model(src, dst, H, std::max(maxIters, 3), kWorst, closeness).found();
}

}  // namespace qohdr
