#include "fusion/selfie/brightness_match.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fusion/curves/curve_table.h"
#include "fusion/curves/tone_lut.h"
#include "fusion/stages/lift.h"
#include "fusion/stages/linear_match.h"
#include "fusion/statistics/thumbnails.h"
#include "gpu/ops/arithmetic.h"
#include "gpu/ops/levels.h"
#include "image/local_statistics.h"
#include "image/smooth_ramp.h"
#include "support/check.h"

namespace qohdr::selfie {
namespace {

// The reference's level from which it counts as burnt out.
constexpr int kBurnt = 250;

// The share of the picture burnt out in the reference from which the lift is withdrawn in full.
constexpr float kFullyBurntShare = 0.02f;

// The light over which the lift is withdrawn, in the darkest frame's levels as multiples of its
// level at the reference's clip; through gamma, below the clip, a multiple is the reference's
// level over 255. The withdrawal starts in the reference's upper mid-tones, at about 150, and ends
// above its clip, where the darker frames hold the sky: at 1.3, some 1.8 times the light at which
// the reference clips, or further for a larger lift. The tone that the blend gives the highlights
// rises by some 90 levels or more over a unit of that multiple about the clip; withdrawn over at
// least a unit for every 50 levels, the lift leaves it more than a third of its rise, where a
// withdrawal over the few levels in which the reference burns out would hold it level.
constexpr float kWithdrawnFrom = 0.6f;
constexpr float kLeastWithdrawalSpan = 0.7f;
constexpr float kLiftPerSpan = 50;

// The fused level at which the lift is taken to be largest.
constexpr float kLiftedLevel = 190;

// The level below white that the brightest of the sky left alone may be stretched to, and the
// result's level from which that stretch rolls off.
constexpr float kStretchedTop = 245;
constexpr float kStretchKnee = 216;

// The darkest frame's level at the clip of a capture where the reference shows too few pixels
// below it to read it from: the step that an unmeasured capture is taken to have, through a gamma
// of 2.2.
float assumed_darkest_level_at_clip() {
  constexpr float kGamma = 2.2f;
  return 255 * std::exp2(kUnmeasuredEv / 6 / kGamma);
}

// The median ratio of the darkest frame's level to the reference's where the reference lies in
// [from, kBurnt); 0 if fewer than `least` pixels do, or if the darkest frame is black at more than
// half of them, where it tells nothing of the ratio.
float median_ratio(const cv::Mat_<uchar>& reference, const cv::Mat_<uchar>& darkest, int from,
                   size_t least) {
  std::vector<float> ratios;
  for (int row = 0; row < reference.rows; ++row) {
    for (int col = 0; col < reference.cols; ++col) {
      const int level = reference(row, col);
      if (level >= from && level < kBurnt)
        ratios.push_back(static_cast<float>(darkest(row, col)) / static_cast<float>(level));
    }
  }
  if (ratios.size() < least) return 0;
  const auto middle = ratios.begin() + static_cast<long>(ratios.size() / 2);
  std::nth_element(ratios.begin(), middle, ratios.end());
  return *middle;
}

// The fused level that all but the brightest 1 % of the pixels where the darkest frame reaches
// `level` lie below, from eighth-size views, so that a few bright specks do not decide it; 0 if the
// darkest frame reaches `level` nowhere.
float top_where(const ClImage& fused, const ClImage& darkest, float level) {
  constexpr double kBrightestShare = 0.01;
  const cv::Size eighth((fused.width + 7) / 8, (fused.height + 7) / 8);
  const cv::Mat_<uchar> fused8 = fused_thumbnail(fused, eighth);
  const cv::Mat_<uchar> darkest8 = download_resampled(darkest, eighth);
  std::vector<uchar> levels;
  for (int row = 0; row < fused8.rows; ++row) {
    for (int col = 0; col < fused8.cols; ++col) {
      if (darkest8(row, col) >= level) levels.push_back(fused8(row, col));
    }
  }
  if (levels.empty()) return 0;
  const auto top = levels.end() - 1 - static_cast<long>(kBrightestShare * levels.size());
  std::nth_element(levels.begin(), top, levels.end());
  return *top;
}

}  // namespace

ReferenceClip find_reference_clip(const cv::Mat& reference, const cv::Mat& darkest) {
  // The levels just below the clip, if enough pixels show them and the darkest frame is not black
  // there, else the reference's upper half, else the assumed step.
  constexpr int kNearClip = 200, kUpperHalf = 128;
  constexpr size_t kLeastPixels = 64;
  QO_ASSERT(reference.type() == CV_8UC1 && darkest.type() == CV_8UC1);
  QO_ASSERT(reference.size() == darkest.size());
  ReferenceClip clip{.burnt_share = static_cast<float>(share_of(reference >= kBurnt))};
  for (const int from : {kNearClip, kUpperHalf}) {
    if (const float ratio = median_ratio(reference, darkest, from, kLeastPixels); ratio > 0) {
      clip.darkest_level = 255 * ratio;
      return clip;
    }
  }
  clip.darkest_level = assumed_darkest_level_at_clip();
  return clip;
}

void apply_match_leaving_burnt_sky(const LinearMatch& match, const ReferenceClip& clip,
                                   const ClImage& darkest, ClImage& fused, float max_mul) {
  QO_ASSERT(darkest.dims() == fused.dims() && darkest.type == CV_8UC1);
  ClImage matched = fused.clone();
  match.apply_rolling_off(matched, max_mul);
  const float mul = match.capped_mul(max_mul);
  const float lift = mul * kLiftedLevel - match.linear_minus;
  const float span = std::max(kLeastWithdrawalSpan, lift / kLiftPerSpan);
  const float from = kWithdrawnFrom * clip.darkest_level, by = from + span * clip.darkest_level;
  const float strength = smooth_ramp(0, kFullyBurntShare, clip.burnt_share);
  ClImage kept(fused.dims(), kHalf);
  // Read pixel by pixel, the withdrawal would take the lift off a textured wall's bright grains and
  // leave it on the dark ones; smoothed across edges as well, it would lift a burnt sky along a
  // dark thing in front of it and leave the thing's rim dark.
  ocl_LUT_half(
      ClImage(light_of_surfaces(darkest.to_mat())), kept,
      make_lut(tabulate([=](int level) { return strength * linear_ramp(from, by, level); })));
  // The sky left alone keeps as much of the match's gain as takes its top level towards white,
  // never more than the match would lift it: the darker frames hold a bright cloud at the grey of
  // their own exposure, and left at that grey it would be no whiter than the blue beside it. A sky
  // whose top is white already is left as the frames gave it.
  const float top = top_where(fused, darkest, (from + by) / 2);
  if (top > 0) {
    const float most = (mul + 1) * top - match.linear_minus;
    const float gain = std::clamp(kStretchedTop / top, 1.0f, std::max(most / top, 1.0f));
    if (gain > 1) ocl_gain_with_shoulder(fused, fused, gain, 0, kStretchKnee);
  }
  ocl_alpha_blending(fused, matched, kept, fused);
}

}  // namespace qohdr::selfie
