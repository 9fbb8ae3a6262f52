#include "deghost/tone_curves.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "deghost/tone_tables.h"
#include "image/color_curves.h"
#include "support/check.h"

namespace qohdr {
namespace {

int steepest_step(const ToneCurves& curves) {
  int steepest = 0;
  for (const cv::Mat& curve : curves) {
    for (int level = 1; level < 256; ++level) {
      steepest = std::max(steepest, curve.data[level] - curve.data[level - 1]);
    }
  }
  return steepest;
}

void flatten_from_first_jump(uint8_t* curve, int start) {
  int level = start;
  while (level < 256 && std::abs(curve[level] - curve[level - 1]) <= 1) ++level;
  // A jump right after black would leave nothing of the curve.
  if (level >= 2 && level < 256) std::fill(curve + level, curve + 256, curve[level - 1]);
}

}  // namespace

ToneCurves fit_curves(const cv::Mat& target, const cv::Mat& src, ToneShift shift, int level_limit) {
  ToneCurves curves;
  get_curve_3(target, src, curves, shift == ToneShift::kBrighten, kCurveBorder, level_limit);
  return curves;
}

ToneCurves brightening_curves(const cv::Mat& bright, const cv::Mat& reference, bool global_ghost) {
  constexpr int kMaxPlausibleStep = 14;  // output levels per input level
  ToneCurves curves(3);
  if (!global_ghost) get_curve_3_with_fix(bright, reference, curves, true);
  if (global_ghost || steepest_step(curves) > kMaxPlausibleStep) set_fixed_curves(curves);
  return curves;
}

cv::Mat match_to_reference(const cv::Mat& dark, const cv::Mat& reference) {
  return apply_curve_3(dark, fit_curves(reference, dark, ToneShift::kBrighten));
}

void fix_dark_curve_3(ToneCurves& curve_3, int start) {
  QO_ASSERT(curve_3.size() == 3);
  for (int ch = 0; ch < 3; ++ch) {
    QO_ASSERT(curve_3[ch].rows == 1 && curve_3[ch].cols == 256 && curve_3[ch].type() == CV_8UC1);
    flatten_from_first_jump(curve_3[ch].data, std::max(start, 1));
  }
}

}  // namespace qohdr
