// The luma is blended at half size. One pass then enlarges it, adds the frames' finest detail and
// matches its brightness to the reference's.
#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "fusion/collapse/low_light_driver.h"
#include "fusion/curves/tone_lut.h"
#include "fusion/low_light/flat_areas.h"
#include "fusion/low_light/reference_detail.h"
#include "fusion/low_light/stages.h"
#include "fusion/stages/linear_match.h"
#include "fusion/statistics/thumbnails.h"
#include "gpu/opencl_resource.h"
#include "gpu/ops/filters.h"
#include "gpu/ops/finest_level.h"
#include "gpu/ops/weight_maps.h"
#include "gpu/ops/weighted_add.h"
#include "image/noise_level.h"
#include "support/log.h"

namespace qohdr::low_light {
namespace {

// Half float, at half size. The levels below kWeightLevel are weighted by `detail_luts`.
SharedImage fuse_exposure_pyramids(const MergeState& state, const SharedPyramids& pyramids,
                                   const FrameLuts& luts, const FrameLuts& detail_luts) {
  constexpr int kWeightLevel = 3;
  const OpenclResource& opencl = OpenclResource::instance();
  opencl.print_gpu_mem_pool("pyr ret y");
  const SharedPyramids weights = gaussian_pyramids(
      oclGetWeight_3s_ll(pyramids, luts, state.uv_images), state.pyr_levels - kWeightLevel);
  opencl.print_gpu_mem_pool("pyr wei");

  const SharedImages blended = blend_levels(pyramids[kDark], 1, [&](int level, ClImage& fused) {
    if (level < kWeightLevel) {
      ocl_Laplace_weighted_add_3s_1mask(level, pyramids, {}, fused, detail_luts, 1, 1);
    } else {
      constexpr bool kByOwnLevel = false;
      ocl_Laplace_weighted_add_3s_1mask_uplayer(level, pyramids, fused, luts, weights, kWeightLevel,
                                                1, kByOwnLevel);
    }
  });
  oclMergeLaplacePyr_y_ll(blended, pyramids[kDark], pyramids[state.reference], pyramids[kBright],
                          state.faces.mask);
  opencl.print_gpu_mem_pool("after y merge");
  return blended[0];
}

void scale_by_tuning(const HdrImplementArgs& hdrargs, LinearMatch& match) {
  const std::optional<Tuning> section = tuned_section(hdrargs);
  if (!section) return;
  const float mul_ratio = (*section)["y_linear_adjust"]["mul_ratio"].value_or(1.0f);
  const float minus_ratio = (*section)["y_linear_adjust"]["minus_ratio"].value_or(1.0f);
  HDR_LOGD("yaml lowlight linear read value, %f, %f", mul_ratio, minus_ratio);
  match.linear_mul *= mul_ratio;
  match.linear_minus *= minus_ratio;
}

// The darkest kDarkRegionShare of the thumbnail's pixels, chosen by the mean level of the area that
// each stands for. The bright frame may be the reference lifted, noise and all; chosen by their own
// levels, its darkest samples would be those where the noise is darkest, where the reference reads
// darker than the smoother fusion by the noise alone, and the difference would be taken off the
// whole picture as a haze. Where every area is alike, nothing is darker than the rest.
cv::Mat darkest_by_area(const ClImage& luma, cv::Size size) {
  cv::Mat quarter, means;
  cv::resize(MappedMat(luma), quarter, size * 2, 0, 0, cv::INTER_AREA);
  quarter.convertTo(quarter, CV_32F);
  cv::resize(quarter, means, size, 0, 0, cv::INTER_AREA);
  std::vector<float> levels(means.begin<float>(), means.end<float>());
  const auto darkest =
      levels.begin() + static_cast<std::ptrdiff_t>(kDarkRegionShare * levels.size());
  std::nth_element(levels.begin(), darkest, levels.end());
  return means < *darkest;
}

LinearMatch measure_brightness(const MergeState& state, const SharedPyramids& pyramids,
                               const ClImage& fused) {
  const cv::Size eighth = state.img_size / 8;
  const auto thumbnail = [&](int frame) { return download_resampled(*pyramids[frame][0], eighth); };
  const cv::Mat dark = thumbnail(kDark);
  const cv::Mat reference = thumbnail(state.reference);
  const cv::Mat fused8 = fused_thumbnail(fused, eighth);

  const cv::Mat bright_region = dark >= top_level(dark, kBrightRegionShare);
  const cv::Mat shadows = darkest_by_area(*pyramids[kBright][0], eighth);
  LinearMatch match =
      solve_match(region_means(reference, fused8, bright_region),
                  region_means(reference, fused8, shadows), {.haze_factor = 1, .max_minus = 30});
  HDR_LOGD("TTT minus1: %f", match.raw_minus);
  scale_by_tuning(state.hdrargs, match);
  HDR_LOGD(
      "TTT EV0b,%f finalb,%f EV0d,%f finald,%f mul,%f minus,%f minus1,%f ev0mean,%f finalmean,%f",
      match.bright.ev0, match.bright.fused, match.dark.ev0, match.dark.fused, match.linear_mul,
      match.linear_minus, match.raw_minus, mean_of_unclipped(reference),
      region_mean(fused8, reference < 255));
  return match;
}

// The frames of a bracket all carry the reference's noise, so blending them removes none. The
// finest detail of the size of noise is scaled down instead, so that the reference's noise comes
// out at one grey level there, the picture's own step, but by no more than to kMostDamped: a dark
// scene's noise is damped by that much, and a clean scene is left alone with its fine texture.
float noise_gain_for(const SharedPyramid& reference) {
  constexpr float kMostDamped = 0.4f;
  constexpr float kNoiseLeft = 1;  // grey levels of finest detail
  const float noise = finest_noise_level(MappedMat(*reference[0]), MappedMat(*reference[1]));
  HDR_LOGD("finest noise level %f", noise);
  return noise > kNoiseLeft ? std::max(kNoiseLeft / noise, kMostDamped) : 1;
}

}  // namespace

SharedImage fuse_luma(const MergeState& state, SharedPyramids& pyramids, const Curves& curves) {
  constexpr float kAppliedMul = 0.5f;
  constexpr float kMaxMul = 0.15f;
  const FrameLuts luts({curves.y_lut0, curves.y_lut1, curves.y_lut2});
  const CurveTable reference_detail = reference_detail_weight(
      curves.y_lut1, MappedMat(*pyramids[kDark][1]), MappedMat(*pyramids[state.reference][1]));
  const FrameLuts detail_luts({curves.y_lut0, reference_detail, curves.y_lut2});
  const SharedImage half_size = fuse_exposure_pyramids(state, pyramids, luts, detail_luts);
  // A brightest frame that lifts the reference's noise gives no fine detail where that is flat.
  const SharedImage bright_detail_gain =
      state.bright_frame_lifts_reference
          ? lifted_detail_gain(*pyramids[state.reference][1], *pyramids[state.reference][2])
          : nullptr;
  for (SharedPyramid& pyramid : pyramids) pyramid.resize(2);
  const LinearMatch match = measure_brightness(state, pyramids, *half_size);
  const float noise_gain = noise_gain_for(pyramids[state.reference]);

  // Around the reference's highlights, which bloom, the finest detail is the dark frame's.
  const ClImage lut_lap = make_lut(falling_curve(204, 392));
  const SharedImage luma = ocl_max_filter7(*pyramids[state.reference][0]);
  ocl_PyrUp_add_laplace_ll(*half_size, pyramids, *luma, lut_lap, detail_luts, 1, 1,
                           std::min(kAppliedMul * match.linear_mul, kMaxMul), -match.linear_minus,
                           noise_gain, bright_detail_gain.get());
  return luma;
}

}  // namespace qohdr::low_light
