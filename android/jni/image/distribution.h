// The steps that turn a histogram into an equalizing tone curve.
#pragma once

#include <algorithm>
#include <numeric>
#include <span>

namespace qohdr {

inline float total_of(std::span<const float> bins) {
  return static_cast<float>(std::accumulate(bins.begin(), bins.end(), 0.0));
}

// Scales the bins so that they add up to `total`, unless they are all empty.
inline void normalize_bins(std::span<float> bins, float total = 1) {
  const float sum = total_of(bins);
  if (sum <= 0) return;
  const auto factor = static_cast<float>(1.0 / (sum / total));
  for (float& bin : bins) bin *= factor;
}

// Counts as shares of `pixels`, then normalised once more, since in floats they need not add up
// to exactly 1.
inline void to_shares(std::span<float> bins, double pixels) {
  if (pixels <= 0) return;
  const auto share = static_cast<float>(1.0 / pixels);
  for (float& bin : bins) bin *= share;
  normalize_bins(bins);
}

// Where the bounds cross, the lower one holds.
inline void clip_bins(std::span<float> bins, float lowest, float highest) {
  for (float& bin : bins) bin = std::max(std::min(bin, highest), lowest);
}

// Normalising undoes some of the clipping, so the two alternate until the shares have settled.
inline void limit_contrast(std::span<float> shares, float lowest, float highest, int passes) {
  for (int pass = 0; pass < passes; ++pass) {
    clip_bins(shares, lowest, highest);
    normalize_bins(shares);
  }
}

// Replaces each bin by the sum up to it, times the scale.
inline void accumulate_bins(std::span<float> bins, float scale = 1) {
  std::partial_sum(bins.begin(), bins.end(), bins.begin());
  for (float& bin : bins) bin *= scale;
}

}  // namespace qohdr
