#include "deghost/tone_curves.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "deghost/channels.h"
#include "deghost/tone_tables.h"
#include "image/color_curves.h"
#include "support/check.h"
#include "support/thread_pool.h"

namespace qohdr {
namespace {

int steepest_step(const ToneCurves& curves) {
  int steepest = 0;
  for (const cv::Mat& curve : curves) {
    for (int level = 1; level < kLevels; ++level) {
      steepest = std::max(steepest, curve.data[level] - curve.data[level - 1]);
    }
  }
  return steepest;
}

void flatten_from_first_jump(uint8_t* curve, int start) {
  int level = start;
  while (level < kLevels && std::abs(curve[level] - curve[level - 1]) <= 1) ++level;
  // A jump right after black would leave nothing of the curve.
  if (level >= 2 && level < kLevels) std::fill(curve + level, curve + kLevels, curve[level - 1]);
}

// For each level of each channel of `src`, the median level of the same channel of `target` at its
// pixels, as three 1 x 256 tables, each channel from one pass over both, side by side. A level that
// no pixel has takes the next lower level's value.
std::array<cv::Mat, 3> level_medians(const cv::Mat& target, const cv::Mat& src) {
  std::array<cv::Mat, 3> medians;
  const auto channel_medians = [&target, &src](int c) {
    std::vector<int> counts(kLevels * kLevels, 0);  // [source level][target level]
    for (int y = 0; y < src.rows; ++y) {
      const uint8_t* s = src.ptr(y);
      const uint8_t* t = target.ptr(y);
      for (int x = c; x < 3 * src.cols; x += 3) ++counts[s[x] * kLevels + t[x]];
    }
    cv::Mat median(1, kLevels, CV_8UC1);
    int previous = 0;
    for (int level = 0; level < kLevels; ++level) {
      const int* row = &counts[level * kLevels];
      int total = 0;
      for (int t = 0; t < kLevels; ++t) total += row[t];
      for (int t = 0, seen = 0; total > 0 && t < kLevels; ++t) {
        seen += row[t];
        if (2 * seen >= total) {
          previous = t;
          break;
        }
      }
      median.data[level] = static_cast<uint8_t>(previous);
    }
    return median;
  };
  run_side_by_side(3, [&medians, &channel_medians](int c) { medians[c] = channel_medians(c); });
  return medians;
}

// The same, never falling.
std::array<cv::Mat, 3> median_curves(const cv::Mat& target, const cv::Mat& src) {
  std::array<cv::Mat, 3> curves = level_medians(target, src);
  for (cv::Mat& curve : curves) {
    for (int level = 1; level < curve.cols; ++level) {
      curve.data[level] = std::max(curve.data[level], curve.data[level - 1]);
    }
  }
  return curves;
}

// 255 where each channel of `bright` lies within some levels of the median that it shows at the
// reference's level there: the still pixels. Unlike a fit of the histograms, the median at a level
// does not move for a thing that covers less than half of that level's pixels. Nor may one level
// that a thing owns move all those above it, so the medians are not made to rise.
cv::Mat agreeing_with_medians(const cv::Mat& bright, const cv::Mat& reference) {
  constexpr int kMostDisagreement = 32;  // levels, in the worst channel
  const std::array<cv::Mat, 3> medians = level_medians(bright, reference);
  return mark_pixels(
      [&medians](const cv::Vec3b& seen, const cv::Vec3b& levels) {
        for (int c = 0; c < 3; ++c)
          if (std::abs(medians[c].data[levels[c]] - seen[c]) > kMostDisagreement) return false;
        return true;
      },
      bright, reference);
}

// How much further `curves` miss `bright` than `other` do, in levels, on average over the channels
// and the pixels of `where`. Bands of rows are summed side by side.
double extra_miss(const cv::Mat& bright, const cv::Mat& reference, const ToneCurves& curves,
                  const ToneCurves& other, const cv::Mat& where) {
  constexpr int kBand = 64;  // rows summed by one task
  struct Sums {
    int64_t extra = 0;
    int64_t counted = 0;
  };
  std::vector<Sums> bands((bright.rows + kBand - 1) / kBand);
  const auto sum_band = [&](int band) {
    Sums& sums = bands[band];
    for (int y = band * kBand; y < std::min(bright.rows, (band + 1) * kBand); ++y) {
      const uint8_t* seen = bright.ptr(y);
      const uint8_t* levels = reference.ptr(y);
      const uint8_t* counts = where.ptr(y);
      for (int x = 0; x < bright.cols; ++x, seen += 3, levels += 3) {
        if (!counts[x]) continue;
        ++sums.counted;
        for (int c = 0; c < 3; ++c) {
          sums.extra += std::abs(curves[c].data[levels[c]] - seen[c]) -
                        std::abs(other[c].data[levels[c]] - seen[c]);
        }
      }
    }
  };
  run_side_by_side(static_cast<int>(bands.size()), sum_band);
  Sums total;
  for (const Sums& sums : bands) {
    total.extra += sums.extra;
    total.counted += sums.counted;
  }
  return total.counted ? static_cast<double>(total.extra) / (3 * total.counted) : 0;
}

}  // namespace

ToneCurves fit_curves(const cv::Mat& target, const cv::Mat& src, ToneShift shift, int level_limit) {
  ToneCurves curves;
  get_curve_3(target, src, curves, shift == ToneShift::kBrighten, curve_border(target.size()),
              level_limit);
  return curves;
}

ToneCurves darkening_curves(const cv::Mat& dark, const cv::Mat& reference) {
  ToneCurves curves = fit_curves(dark, reference, ToneShift::kDarken);
  const std::array<cv::Mat, 3> medians = median_curves(dark, reference);
  for (int channel = 0; channel < 3; ++channel) {
    uint8_t* curve = curves[channel].data;
    for (int level = kDarkeningClip; level < kLevels; ++level) {
      curve[level] = std::max(curve[kDarkeningClip - 1], medians[channel].data[level]);
    }
  }
  return curves;
}

ToneCurves brightening_curves(const cv::Mat& bright, const cv::Mat& reference, bool global_ghost) {
  constexpr int kMaxPlausibleStep = 14;  // output levels per input level
  constexpr double kBent = 2;            // levels, on average, that a fit on the still pixels saves
  ToneCurves curves(3);
  // A fit over all pixels keeps the levels of a thing that moved within the frame, which both
  // histograms hold. But a large thing in the bright frame alone bends it, and with it the
  // prediction of the whole frame, far from the thing too: then the still pixels alone are fitted.
  if (!global_ghost) {
    cv::Mat still;
    {
      TaskGroup agreeing;
      agreeing.run([&] { still = agreeing_with_medians(bright, reference); });
      get_curve_3_with_fix(bright, reference, curves, true, curve_border(bright.size()));
      agreeing.wait(true);
    }
    ToneCurves refitted;
    get_curve_3_with_fix_mask(bright, reference, refitted, true, curve_border(bright.size()),
                              still);
    if (extra_miss(bright, reference, curves, refitted, still) > kBent) {
      curves = std::move(refitted);
    }
  }
  if (global_ghost || steepest_step(curves) > kMaxPlausibleStep) set_fixed_curves(curves);
  return curves;
}

cv::Mat match_to_reference(const cv::Mat& dark, const cv::Mat& reference) {
  return apply_curve_3(dark, fit_curves(reference, dark, ToneShift::kBrighten));
}

cv::Mat match_to_aligned_reference(const cv::Mat& dark, const cv::Mat& reference) {
  constexpr int kMostRefinement = 24;  // levels
  check_bgr_pair(dark, reference);
  // The fit and the medians are found side by side.
  ToneCurves curves;
  std::array<cv::Mat, 3> medians;
  {
    TaskGroup fitting;
    fitting.run([&] { curves = fit_curves(reference, dark, ToneShift::kBrighten); });
    medians = median_curves(reference, dark);
    fitting.wait(true);
  }
  ToneCurves refined(medians.begin(), medians.end());
  keep_within(refined, curves, kMostRefinement);
  return apply_curve_3(dark, refined);
}

void keep_within(ToneCurves& curves, const ToneCurves& anchors, int most) {
  QO_ASSERT(curves.size() == 3 && anchors.size() == 3);
  for (int channel = 0; channel < 3; ++channel) {
    for (int level = 0; level < kLevels; ++level) {
      const int anchor = anchors[channel].data[level];
      curves[channel].data[level] = static_cast<uint8_t>(
          std::clamp<int>(curves[channel].data[level], anchor - most, anchor + most));
    }
  }
}

void fix_dark_curve_3(ToneCurves& curve_3, int start) {
  QO_ASSERT(curve_3.size() == 3);
  for (int ch = 0; ch < 3; ++ch) {
    QO_ASSERT(curve_3[ch].rows == 1 && curve_3[ch].cols == kLevels &&
              curve_3[ch].type() == CV_8UC1);
    flatten_from_first_jump(curve_3[ch].data, std::max(start, 1));
  }
}

}  // namespace qohdr
