// The de-halo of one level of a pyramid that is being collapsed.
#include "fusion/curves/tone_lut.h"
#include "fusion/dehalo/dehalo.h"
#include "fusion/dehalo/halo.h"
#include "fusion/statistics/thumbnails.h"
#include "gpu/ops/convert.h"
#include "gpu/ops/dehalo.h"
#include "gpu/ops/exposure_mix.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {
namespace {

// The exposure serves as its own locator, so the highlights are its own brightest `share`,
// compared at the exposure's full dimensions.
Halo measure(const ClImage& fused, const ClImage& evm, double share) {
  const cv::Mat levels = evm.to_mat();
  return Halo(fused, levels, levels, share);
}

ClImage mask_of_size(const cv::Mat& dark_mask, cv::Size size) {
  return ClImage(dark_mask.empty() ? cv::Mat(size, CV_8UC1, 255) : resampled(dark_mask, size));
}

// Chooses the correction by the distance cut to whole levels. Means of 180 and 190.7 are 10 apart
// and take the first branch; at 3 or 160 apart, a fused mean of 252 leads to the mix and one of
// 230 to ocl_dehalo3; from 200 on nothing is done.
void correct(Halo& halo, ClImage& fused, const ClImage& evm, const cv::Mat& dark_mask,
             const char* case111_message) {
  // Distances between the highlights' two means, in levels.
  constexpr int kMinModerate = 6;
  constexpr int kMaxShift = 149;
  constexpr int kMaxModerate = 150;
  constexpr int kHopeless = 200;
  constexpr float kNearlyWhite = 250;
  HDR_LOGD("--- evm_b  %f , y_b  %f , diff %f ---", halo.u1_b, halo.u2_b, halo.diff());
  const int adj = halo.distance();
  // Leaves before anything is written, so `fused` keeps its half-float values without a round trip
  // through 8 bits.
  if (adj >= kHopeless) {
    HDR_LOGD("### do not dehalo ###");
    return;
  }
  HDR_LOGD("### starting dehalo ###");
  const ClImage mask = mask_of_size(dark_mask, evm.dims());
  if (adj >= kMinModerate && adj <= kMaxModerate) {
    HDR_LOGD("%s", case111_message);
    // At a distance of exactly 150, or where either mean is not above zero, the exposure goes in
    // unshifted.
    ocl_dehalo1(halo.fused8, halo.aligned(evm, halo.has_means() && adj <= kMaxShift),
                halo.highlight_lut(), mask, halo.u2_b);
    ocl_convert_8u_to_16f(halo.fused8, fused);
  } else if (halo.u2_b > kNearlyWhite) {
    HDR_LOGD("-------------dehalo: IN MIX EVM-------------");
    // Works on the half-float `fused` itself, so no conversion from `fused8` may follow: it would
    // overwrite the mix with the uncorrected luma.
    ocl_mix_evm_mask(fused, evm, halo.highlight_lut(), mask);
  } else {
    HDR_LOGD("### dehalo case3 ###");
    ocl_dehalo3(evm, halo.fused8, halo.curve_to_exposure(),
                make_lut(rising_curve(180, kSpreadOf36Levels)), halo.highlight_lut(),
                make_lut(bell_curve(220, kSteepSpread)), mask, halo.u2_b);
    ocl_convert_8u_to_16f(halo.fused8, fused);
  }
}

}  // namespace

void dehalo_mix_evm(ClImage& cli_final, const ClImage& cli_evm, const cv::Mat& dark_mask) {
  Halo halo = measure(cli_final, cli_evm, 0.01);
  correct(halo, cli_final, cli_evm, dark_mask, "### dehalo case111 ###");
}

void dehalo_mix_evm_Q8DXO(ClImage& cli_final, const ClImage& cli_evm, const cv::Mat& dark_mask,
                          const ClImage& cli_weight) {
  constexpr float kClearlyBrighter = 5;
  Halo halo = measure(cli_final, cli_evm, 0.02);
  // Only an exposure more than 5 levels above the fused highlights, say 200 against 190, is
  // measured again by weight. If refine() rejects the new means, the first ones stand and the
  // correction goes on with them.
  if (-halo.diff() > kClearlyBrighter) halo.refine(cli_weight);
  correct(halo, cli_final, cli_evm, dark_mask, "### dehalo Q8DXO case111 ###");
}

void dehalo_body(ClImage& cli_final, const ClImage& cli_evm, const cv::Mat& dark_mask,
                 const ClImage& cli_weight) {
  constexpr int kTooFar = 20;  // levels
  constexpr double kSmallestShare = 0.05;
  constexpr float kSpread = 324;
  QO_ASSERT(cli_weight.type == kHalf);
  Halo halo = measure(cli_final, cli_evm, 0);
  const cv::Mat region = halo.dominant_region(cli_weight);
  halo.measure_in(region);
  const auto mask_valid_sum = static_cast<float>(share_of(region));
  HDR_LOGD("--- mask_valid_sum %f, evm_b  %f , y_b  %f , diff %f  ---", mask_valid_sum, halo.u1_b,
           halo.u2_b, halo.diff());
  // A distance of 19.9 still passes, being cut to 19. Beyond this check both means are above zero,
  // which is why aligned() can be told to shift unconditionally.
  if (halo.distance() >= kTooFar || !halo.has_means() || mask_valid_sum <= kSmallestShare) {
    HDR_LOGD("### do not body dehalo ###");
    return;
  }
  HDR_LOGD("### starting body dehalo ###");
  ClImage weim;
  weim.create_16f_copy_mat(resampled(cli_weight.to_mat(), cli_evm.dims()));
  ocl_dehalo_body(halo.fused8, halo.aligned(cli_evm, true),
                  make_lut(bell_curve(halo.u2_b, kSpread)), mask_of_size(dark_mask, cli_evm.dims()),
                  weim, halo.u2_b);
  ocl_convert_8u_to_16f(halo.fused8, cli_final);
}

}  // namespace qohdr
