/*
 * Brings the reference's highlights to the tone of the fused luma before the two are blended.
 * reference_in_fused_tone() drives it: level 1 of both pyramids is read back,
 * fused_level_by_reference() averages the fused levels over it, and highlights_in_fused_tone()
 * confines the result to the highlights. The finished curve is applied to the reference's level 0
 * and a new pyramid is built from that, so the pyramid passed in keeps its own tone.
 */
#include "fusion/stages/reference_tone.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fusion/curves/tone_lut.h"
#include "gpu/ops/levels.h"
#include "image/levels.h"
#include "image/rising_fit.h"
#include "image/smooth_ramp.h"
#include "support/check.h"

namespace qohdr {

CurveTable fused_level_by_reference(const cv::Mat& reference, const cv::Mat& fused) {
  constexpr int kFewestPixels = 8;  // of a level that counts
  // A clipped level holds whatever was brighter, so the fused luma's mean there is not its tone.
  constexpr int kClippedFrom = 250;
  QO_ASSERT(reference.type() == CV_8UC1 && fused.type() == CV_8UC1);
  QO_ASSERT(reference.size() == fused.size());
  std::array<double, kLevels> sums{};
  std::array<int, kLevels> counts{};
  for (int y = 0; y < reference.rows; ++y) {
    const uint8_t* ref = reference.ptr(y);
    const uint8_t* out = fused.ptr(y);
    for (int x = 0; x < reference.cols; ++x) {
      sums[ref[x]] += out[x];
      ++counts[ref[x]];
    }
  }

  std::vector<int> shown;
  std::vector<double> means, weights;
  for (int level = 0; level < kClippedFrom; ++level) {
    if (counts[level] < kFewestPixels) continue;
    shown.push_back(level);
    means.push_back(sums[level] / counts[level]);
    weights.push_back(counts[level]);
  }
  CurveTable curve = tabulate([](int level) { return level; });
  if (shown.size() < 2) return curve;
  // Has to come before the bridging and the ends, which take the means as they stand and would
  // carry a fall on into the curve.
  pool_falling_runs(means, weights);

  // If level 10 is the darkest that counts and its mean is 14, level 0 becomes 4; with a mean of 5
  // it would be -5, which the clamp below lifts to 0.
  for (int level = 0; level < shown.front(); ++level)
    curve[level] = static_cast<float>(level + means.front() - shown.front());
  bridge_in_straight_lines(shown, means, curve);
  for (int level = shown.back(); level < kLevels; ++level)
    curve[level] = static_cast<float>(level + means.back() - shown.back());
  for (float& level : curve) level = std::clamp(level, 0.0f, 255.0f);
  return curve;
}

CurveTable highlights_in_fused_tone(const CurveTable& fused_by_reference) {
  // The reference's rating falls from mid-grey up, and it is clipped from about 250.
  constexpr float kOwnToneUpTo = 128;
  constexpr float kFusedToneFrom = 250;
  CurveTable curve;
  float highest = 0;
  for (int level = 0; level < kLevels; ++level) {
    const float share = smooth_ramp(kOwnToneUpTo, kFusedToneFrom, static_cast<float>(level));
    // At level 190, a fused level of 170 and a share of 0.5 give 180; should the next level come
    // to 179, 180 is kept.
    highest = std::max(highest, level + share * (fused_by_reference[level] - level));
    curve[level] = highest;
  }
  // What is white in the reference the hand-over of its clipped pixels gives away.
  curve[kLevels - 1] = kLevels - 1;
  return curve;
}

SharedPyramid reference_in_fused_tone(const SharedPyramid& reference, const SharedPyramid& fused) {
  constexpr int kMeasuredLevel = 1;
  QO_ASSERT(reference.size() == fused.size() && reference.size() > kMeasuredLevel + 1);
  const CurveTable curve = highlights_in_fused_tone(fused_level_by_reference(
      reference[kMeasuredLevel]->to_mat(), fused[kMeasuredLevel]->to_mat()));
  const SharedImage toned = make_cli_like(*reference[0]);
  ocl_LUT_8UC1(*reference[0], make_8u_lut(curve), *toned);
  // The list holds level 0 and a null end entry besides the reduced levels, so six entries mean
  // four reductions.
  return oclBuildGaussianPyr(toned, static_cast<int>(reference.size()) - 2);
}

}  // namespace qohdr
