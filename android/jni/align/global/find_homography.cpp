#include "align/global/find_homography.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "support/check.h"

namespace qohdr {
namespace {

constexpr int kAttemptsPerSample = 1000;

enum class Outcome { kNoSample, kNothingAccepted, kExact, kBestOfSamples };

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
  if (count == modelPoints) {
    const MinimalSample all = {{src[0], src[1], src[2], src[3]}, {dst[0], dst[1], dst[2], dst[3]}};
    return deliver(fitHomographyMinimal(all), {Outcome::kExact}, H);
  }

  cv::RNG rng(std::numeric_limits<uint64_t>::max());
  std::vector<float> err;
  std::optional<cv::Matx33d> best;
  for (int k = 0; k < iterations; ++k) {
    const std::optional<MinimalSample> sample = getSubset(src, dst, rng, kAttemptsPerSample);
    if (!sample && k == 0) return {Outcome::kNoSample};
    if (!sample) break;
    const std::optional<cv::Matx33d> model = fitHomographyMinimal(*sample);
    if (!model) continue;
    if (const float rating = rate(*model, err); rating > quality) {
      quality = rating;
      best = model;
    }
  }
  return deliver(best, {Outcome::kBestOfSamples, quality}, H);
}

// The upper median. An error that is not a number counts as infinite.
float median_error(std::vector<float>& err) {
  std::ranges::replace_if(
      err, [](float e) { return std::isnan(e); }, std::numeric_limits<float>::infinity());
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
  const Estimate best = best_sampled_model(src, dst, H, std::max(maxIters, 1), 0, score);
  if (best.outcome == Outcome::kNoSample) return 0;
  if (best.outcome == Outcome::kNothingAccepted) return -1;
  if (best.outcome == Outcome::kExact) return 1;
  return best.quality / (static_cast<float>(src.size()) * threshold * threshold);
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
    return -median_error(err);
  };
  constexpr float kWorst = -std::numeric_limits<float>::infinity();
  return best_sampled_model(src, dst, H, std::max(maxIters, 3), kWorst, closeness).found();
}

}  // namespace qohdr
