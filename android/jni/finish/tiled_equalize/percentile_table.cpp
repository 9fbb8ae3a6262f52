#include "finish/tiled_equalize/percentile_table.h"

#include <algorithm>
#include <numeric>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "finish/tiled_equalize/tile_table.h"
#include "image/distribution.h"
#include "image/histogram.h"

namespace qohdr {
namespace {

using Table = std::vector<int>;
using Counts = std::vector<int>;

// This share of the pixels should lie no lower than the level, on a scale of 0 to 1.
struct Anchor {
  float share;
  float level;
};

constexpr Anchor kAnchors[] = {{0.05f, 12 / 255.0f}, {0.1f, 25 / 255.0f},  {0.2f, 40 / 255.0f},
                               {0.5f, 60 / 255.0f},  {0.9f, 110 / 255.0f}, {0.99f, 160 / 255.0f}};

// The levels that are still open to change, both ends included.
struct Band {
  int lower;
  int upper;
};

// The bounds on the table's slope within one pass, and when they give way. A pass that changes the
// table is repeated with the same bounds, up to ten times in a row; otherwise the bounds widen,
// unless the table settled only after all ten repeats. Ten widenings take them from 0.9..1.1 to
// about 0.8..3.0, where the passes end. The widest bounds lie a hair inside those, as the steps
// summed in single precision end a little off them (0.8000001, 3.0000005).
class SlopeLimits {
 public:
  // False when no further pass is worth its while.
  bool advance(bool table_changed) {
    constexpr int kMostRetries = 10;
    constexpr float kLoStep = 0.009999996f, kHiStep = 0.19f;
    constexpr float kWidestLo = 0.800001f, kWidestHi = 2.999999f;
    if (table_changed && retries_ < kMostRetries) {
      ++retries_;
      return true;
    }
    const bool has_settled = !table_changed && retries_ >= kMostRetries;
    const bool is_widest = lo <= kWidestLo && hi >= kWidestHi;
    if (has_settled || is_widest) return false;
    hi += kHiStep;
    lo -= kLoStep;
    retries_ = 0;
    return true;
  }

  float lo = 0.9f;
  float hi = 1.1f;

 private:
  int retries_ = 0;
};

Counts mapped_counts(const Counts& counts, const Table& table) {
  Counts mapped(counts.size());
  for (size_t level = 0; level < counts.size(); ++level) mapped[table[level]] += counts[level];
  return mapped;
}

// Closes the band in on the anchors that are met. Returns whether all of them are.
bool narrow_band(const Counts& counts, Band& band) {
  Counts cumulative(counts.size());
  std::partial_sum(counts.begin(), counts.end(), cumulative.begin());
  bool all_met = true;
  for (const Anchor& anchor : kAnchors) {
    const float pixels = anchor.share * static_cast<float>(cumulative.back());
    const auto position = static_cast<int>(
        std::lower_bound(cumulative.begin(), cumulative.end(), pixels) - cumulative.begin());
    if (position < static_cast<int>(anchor.level * static_cast<float>(counts.size()))) {
      all_met = false;
    } else if (anchor.share >= 0.5f) {
      band.upper = std::min(band.upper, position);
    } else {
      band.lower = std::max(band.lower, position);
    }
  }
  return all_met;
}

// Rewrites the entries between the band's ends. Returns whether any has changed.
bool equalize_band(const Counts& counts, Band band, const SlopeLimits& limits, Table& table) {
  constexpr int kClipPasses = 100;
  if (band.lower + 1 >= band.upper) return false;
  std::vector<float> shares(counts.begin() + band.lower, counts.begin() + band.upper + 1);
  const auto levels = static_cast<float>(shares.size());
  normalize_bins(shares);
  limit_contrast(shares, limits.lo / levels, limits.hi / levels, kClipPasses);
  accumulate_bins(shares, static_cast<float>(table[band.upper] - table[band.lower]));

  const auto bottom = static_cast<float>(table[band.lower]);
  const int white = static_cast<int>(table.size()) - 1;
  bool changed = false;
  for (int level = band.lower + 1; level < band.upper; ++level) {
    const int entry = std::clamp(cvRound(shares[level - band.lower] + bottom), 0, white);
    changed |= entry != table[level];
    table[level] = entry;
  }
  return changed;
}

Table lift_to_anchors(const Counts& counts) {
  constexpr int kMostPasses = 100;
  Table table(counts.size());
  std::iota(table.begin(), table.end(), 0);
  Band band{0, table.back()};
  SlopeLimits limits;
  for (int pass = 0; pass < kMostPasses; ++pass) {
    const Counts mapped = mapped_counts(counts, table);
    if (narrow_band(mapped, band)) break;
    if (!limits.advance(equalize_band(mapped, band, limits, table))) break;
  }
  return table;
}

}  // namespace

cv::Mat percentile_table(const cv::Mat& image) {
  const bool can_share_out = image.type() == CV_8UC1 && image.isContinuous();
  const Table lifted =
      lift_to_anchors(can_share_out ? calc_hist_8u_MT(image) : count_levels(image));
  cv::Mat table;
  cv::Mat(lifted).reshape(1, 1).convertTo(table, image.depth());
  cv::blur(table, table, {3, 3});
  return table;
}

}  // namespace qohdr
