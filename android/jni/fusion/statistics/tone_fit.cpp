#include "fusion/statistics/tone_fit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <numeric>
#include <optional>
#include <vector>

#include "fusion/statistics/thumbnails.h"
#include "gpu/ops/arithmetic.h"
#include "gpu/ops/convert.h"
#include "support/log.h"

namespace qohdr {
namespace {

constexpr float kWhite = 255;
constexpr float kLeastDistance = 1e-8f;
constexpr float kHighestDetail = 245;  // the level to which highlights with detail may be lifted
constexpr float kLightSource = 224;    // levels of the darkest frame

// The brightest fused level of all but the top `share` of the pixels, leaving out the light sources
// that the darkest frame shows, which are white anyway.
float brightest_detail(const cv::Mat& fused, const cv::Mat& darkest, double share) {
  cv::Mat detail = fused.clone();
  detail.setTo(0, darkest >= kLightSource);
  return static_cast<float>(top_level(detail, share));
}

// The mean of the brightest `share` of the pixels of the half-float `fused`, as brightest_detail()
// counts them, or 0 if the light sources leave none.
float mean_of_brightest_detail(const ClImage& fused, const cv::Mat& darkest, double share) {
  const cv::Mat levels = resampled(ocl_converted(fused, CV_32F).to_mat(), darkest.size());
  std::vector<float> detail;
  detail.reserve(levels.total());
  for (int row = 0; row < levels.rows; ++row) {
    const auto* level = levels.ptr<float>(row);
    const auto* dark = darkest.ptr<uint8_t>(row);
    for (int col = 0; col < levels.cols; ++col) {
      if (dark[col] < kLightSource) detail.push_back(level[col]);
    }
  }
  const auto wanted = static_cast<size_t>(std::lround(share * static_cast<double>(levels.total())));
  const size_t count = std::min(std::max<size_t>(wanted, 1), detail.size());
  if (count == 0) return 0;
  const auto end = detail.begin() + static_cast<std::ptrdiff_t>(count);
  std::nth_element(detail.begin(), end - 1, detail.end(), std::greater<>());
  return static_cast<float>(std::accumulate(detail.begin(), end, 0.0) / static_cast<double>(count));
}

ToneLine line_through(RegionMeans anchor, float slope) {
  return {slope, anchor.ev0 - anchor.fused * slope};
}

float slope_between(RegionMeans lower, RegionMeans upper) {
  return (upper.ev0 - lower.ev0) / std::max(upper.fused - lower.fused, kLeastDistance);
}

// The pixels of the reference that are nearest to mid-grey, 2.5 % on either side.
RegionMeans mid_band_means(const cv::Mat& ev0, const cv::Mat& final) {
  constexpr double kShare = 0.025;
  const int pos_left = percentile_level(ev0, kShare, 128, -1);
  const int pos_right = percentile_level(ev0, kShare, 129, 1);
  HDR_PRINT("pos_left: %d    pos_right: %d\n", pos_left, pos_right);
  return region_means(ev0, final, (ev0 >= pos_left) & (ev0 <= pos_right));
}

// In a dark scene without a face, a line that would crush the shadows gives way to a plain gain.
bool crushes_dark_scene(const Face_relate_para& face_para, RegionMeans pt1, float slope_src,
                        float intercept) {
  return face_para.m10_top_dark && pt1.ev0 < 20 && face_para.face_area <= 0 &&
         (intercept < -15 || (slope_src < 1 && intercept < -10));
}

// Holds the intercept to its cap and, with a face, the slope to what a face can bear.
ToneLine limited_lower_segment(ToneLine line, RegionMeans pt2, float intercept_cap, bool has_face) {
  constexpr float kSteepestForFaces = 1.4f;
  const float slope_from_cap = pt2.fused > 0 ? (pt2.ev0 - intercept_cap) / pt2.fused : 1;
  if (line.intercept > intercept_cap) return {slope_from_cap, intercept_cap};
  if (!has_face) return line;
  const float slope = std::min(std::max(slope_from_cap, kSteepestForFaces), line.slope);
  HDR_PRINT("min_slope: %f  final_slope: %f\n", slope_from_cap, slope);
  return line_through(pt2, slope);
}

// The level to which the gain may lift the highlights: the reference's, unless the darkest frame
// holds them well below white. The reference has then clipped what the darkest frame shows, and its
// level there is only white; lifted into the last 10 levels, which the finished luma rolls off, the
// darkest frame's detail would flatten into a white patch. What the darkest frame, a stop or more
// below the reference, still shows near white is a light source, and white is its level.
float highlight_target(float reference, float darkest) {
  return darkest >= kLightSource ? reference : std::min(reference, kHighestDetail);
}

}  // namespace

std::optional<PiecewiseLine> with_highlights_rolled_off(ToneLine gain, float top) {
  constexpr float kKneeLevel = 200;  // after the gain
  const float knee = (kKneeLevel - gain.intercept) / gain.slope;
  if (gain.at(top) <= kHighestDetail) return std::nullopt;
  const float slope = (kHighestDetail - kKneeLevel) / (top - knee);
  return PiecewiseLine{gain, gain, {slope, kKneeLevel - slope * knee}, 0, knee};
}

RegionMeans calc_mid_tone_adjust(const cv::Mat& ev0, const cv::Mat& final,
                                 Face_relate_para& face_para, bool check_expo, float ev0_expo_area,
                                 int first_ev) {
  constexpr double kDarkShare = 0.18;
  constexpr double kLittleClipped = 0.02;
  constexpr float kMostLift = 25;
  const int pos_P18 = bottom_level(ev0, kDarkShare);
  const RegionMeans dark = region_means(ev0, final, ev0 < pos_P18);
  HDR_PRINT("ev0_expo: %f pos_P18: %d  ev0_mid: %f   final_mid: %f\n", share_of(ev0 > 254), pos_P18,
            dark.ev0, dark.fused);

  const bool wants_band = first_ev > 0 || (check_expo && ev0_expo_area < kLittleClipped);
  if (!face_para.latch(face_para.use_mid_band, wants_band)) return dark;

  RegionMeans band = mid_band_means(ev0, final);
  HDR_PRINT("ev0_mid: %f   final_mid: %f  mid_128_ev0: %f  mid_128_final: %f\n", dark.ev0,
            dark.fused, band.ev0, band.fused);
  if (first_ev == 0) band.ev0 = std::min(band.fused + kMostLift, band.ev0);
  return band;
}

ToneLine calc_evm_slope_intercept(const Face_relate_para& face_para, bool& is_use_PWL,
                                  RegionMeans pt2, RegionMeans pt1, float intercept_cap,
                                  float slope_floor) {
  constexpr float kFlattestUpper = 0.6f;
  constexpr float kSteepestUpper = 1.25f;
  constexpr float kFlattestGain = 0.7f;
  constexpr float kLowestLowerIntercept = -35;
  constexpr float kLowestUpperIntercept = -80;
  const bool is_lower = intercept_cap < kWhite;
  const bool is_upper = intercept_cap > kWhite;
  const bool has_face = face_para.face_area > 0;
  HDR_PRINT("pt2_f: %f   pt2_s: %f\n", pt2.ev0, pt2.fused);
  HDR_PRINT("pt1_f: %f   pt1_s: %f\n", pt1.ev0, pt1.fused);

  const float slope_src = slope_between(pt1, pt2);
  HDR_LOGD("slope_src: %f\n", slope_src);
  // A lifted mid-tone takes the upper segment to white at white. Held to the flattest slope, a
  // segment that has to be flatter would reach white early and blow the highlights that the darker
  // frames gave the fusion; flatter highlights keep them.
  const bool aims_at_white = is_upper && pt1.ev0 > pt1.fused;
  const float slope =
      aims_at_white ? slope_between(pt1, {kWhite, kWhite}) : std::max(slope_src, slope_floor);
  const float upper_slope = aims_at_white ? std::min(slope, kSteepestUpper)
                                          : std::clamp(slope, kFlattestUpper, kSteepestUpper);
  ToneLine line = is_lower ? line_through(pt2, slope) : line_through(pt1, upper_slope);
  HDR_LOGD("intercept: %f\n", line.intercept);

  if (is_lower && crushes_dark_scene(face_para, pt1, slope_src, line.intercept)) {
    line = line_through(pt2, pt2.fused > 0 ? std::max(pt2.ev0 / pt2.fused, kFlattestGain) : 1);
    HDR_LOGD("discard_evm case-- slope: %f   intercept: %f\n", line.slope, line.intercept);
  }

  const bool too_steep =
      is_lower ? line.intercept < kLowestLowerIntercept
               : is_upper && line.intercept < kLowestUpperIntercept && !face_para.m10_top_dark;
  if ((too_steep && !has_face) || !(pt1.fused < pt2.fused)) is_use_PWL = false;
  HDR_PRINT("intercpet: %f\n", line.intercept);
  return is_lower ? limited_lower_segment(line, pt2, intercept_cap, has_face) : line;
}

void calc_mul_minus_adjust(const cv::Mat& ev_m18, const cv::Mat& ev0, const cv::Mat& ev_plus,
                           ClImage& cli_final, float max_minus, float most_recovered_gain,
                           HighlightRollOff roll_off) {
  const cv::Mat final = resampled(ocl_converted(cli_final, CV_8U).to_mat(), ev0.size());
  float darkest = 0;
  const RegionMeans bright =
      getBrightRegionMap(ev0, final, ev_m18, ev_m18, &darkest, kBrightPercent);
  const RegionMeans dark = getDartRegionMap(ev0, final, ev_plus, kDarkPercent);

  const float excess = std::min(std::max(dark.fused - dark.ev0, 0.0f), max_minus);
  const float minus = std::min(excess, bright.fused - 1);
  const float target = highlight_target(bright.ev0, darkest);
  const float mul = std::max(target / (bright.fused - minus) - 1, 0.0f);
  const bool recovered = target < bright.ev0;
  const float most_gain =
      recovered ? std::max(most_recovered_gain, kMostHighlightGain) : kMostHighlightGain;
  HDR_PRINT("mul: %f  minus: %f\n", mul, minus);
  if (minus == 0 && mul == 0) return;
  constexpr double kTopShare = 0.001;
  constexpr double kBrightShare = 0.0075;
  const float gain = std::min(mul, most_gain);
  std::optional<PiecewiseLine> rolled_off;
  if (roll_off == HighlightRollOff::kBelowBrightestLevel) {
    rolled_off =
        with_highlights_rolled_off({1 + gain, -minus}, brightest_detail(final, ev_m18, kTopShare));
  } else if (roll_off == HighlightRollOff::kBelowBrightestMean) {
    rolled_off = with_highlights_rolled_off(
        {1 + gain, -minus}, mean_of_brightest_detail(cli_final, ev_m18, kBrightShare));
  }
  if (rolled_off) {
    ocl_PWL_lighten(cli_final, *rolled_off);
  } else {
    ocl_add(cli_final, cli_final, cli_final, gain, -minus);
  }
}

}  // namespace qohdr
