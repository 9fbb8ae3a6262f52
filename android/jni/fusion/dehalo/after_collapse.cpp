// The de-halo of the rear pipelines, which runs once on the collapsed luma.
#include <algorithm>

#include "fusion/curves/tone_lut.h"
#include "fusion/dehalo/dehalo.h"
#include "fusion/dehalo/halo.h"
#include "gpu/ops/convert.h"
#include "gpu/ops/dehalo.h"
#include "gpu/ops/levels.h"
#include "gpu/ops/pyramid.h"
#include "support/log.h"

namespace qohdr {
namespace {

// Distances between the highlights' two means, in levels.
constexpr int kMaxShift = 59;
// One more than kMaxShift, so a distance of exactly 60 still counts as case 1 but is matched by
// histogram instead of shifted.
constexpr int kMaxCase1Distance = 60;
constexpr int kMinCase1Rise = 6;
// Limits the distance in dehalo_v1, whichever of the two is brighter, but just the rise in
// dehalo_v3.
constexpr int kMaxDistance = 119;

using Say = void (*)(const char* line);
// Goes through "%s", so that a percent sign in the line is not taken for a format.
void log_line(const char* line) { HDR_LOGD("%s", line); }
void print_line(const char* line) { HDR_PRINT("%s\n", line); }

// Case 1: the exposure's own highlights, moved to the fused level, replace the fused ones.
void replace_highlights(Halo& halo, const ClImage& aligned, const ClImage& mask, Say say) {
  say("### dehalo case1 ###");
  ocl_dehalo1(halo.fused8, aligned, halo.highlight_lut(), mask, halo.u2_b);
}

// Case 2: the two are too close or too far apart for that, so three bands are evened out.
void even_out_bands(Halo& halo, const ClImage& exposure, const ClImage& mask, Say say) {
  say("### dehalo case2 ###");
  // The bell at 220 is the narrow one: 20 levels from its centre it has fallen to 0.37, the other
  // two to about 0.86.
  ocl_dehalo2(
      exposure, halo.fused8, halo.curve_to_exposure(), make_lut(bell_curve(120, kSpreadOfSigma36)),
      make_lut(bell_curve(180, kSpreadOfSigma36)), make_lut(bell_curve(220, kSteepSpread)), mask);
}

// How far the fused highlights lie above the exposure's.
int rise(const Halo& halo) { return halo.diff() > 0 ? halo.distance() : 0; }

// Never lowers the exposure, and goes by the histograms where it cannot shift it.
void correct_risen_highlights(Halo& halo, const ClImage& exposure, const ClImage& mask, Say say) {
  say("### starting dehalo ###");
  // A fused luma below the exposure has a rise of 0 and ends up here, so case 1 is left to rises
  // of 6 to 60.
  if (rise(halo) < kMinCase1Rise || rise(halo) > kMaxCase1Distance) {
    even_out_bands(halo, exposure, mask, say);
  } else if (halo.has_means() && rise(halo) <= kMaxShift) {
    // Reached with a rise of 6 to 59 and both means known, so the shift is known to fit.
    replace_highlights(halo, halo.aligned(exposure, true), mask, say);
  } else {
    // Taken at a rise of 60, or at 6 to 60 if the means are missing.
    ClImage matched(exposure.dims(), CV_8UC1);
    ocl_LUT_8UC1(exposure, halo.curve_to_fused(), matched);
    replace_highlights(halo, matched, mask, say);
  }
}

}  // namespace

void dehalo_v1(ClImage& cli_final, const ClImage& cli_ref, const cv::Mat& ref_small,
               const ClImage& dark_mask) {
  constexpr float kDimHighlights = 100;
  constexpr float kMaxDrop = 30;
  constexpr int kMinCase1Distance = 5;
  Halo halo(cli_final, ref_small, ref_small);
  HDR_LOGD("--- u1_b  %f , u2_b  %f , diff %f , pos99 %d ---", halo.u1_b, halo.u2_b, halo.diff(),
           halo.pos99);
  // Carries no direction, which is why diff() is tested as well below.
  const int adj = halo.distance();
  // Dim highlights, or a distance above 119, leave the fused luma uncorrected.
  if (halo.u1_b > kDimHighlights && adj <= kMaxDistance) {
    log_line("### starting dehalo ###");
    // Case 1 takes distances of 5 to 60, and a fused luma less than 30 levels below the exposure.
    // A diff of -40 goes to the bands, as does a distance of 3 or 90.
    if (halo.diff() > -kMaxDrop && adj >= kMinCase1Distance && adj <= kMaxCase1Distance) {
      replace_highlights(halo, halo.aligned(cli_ref, adj <= kMaxShift), dark_mask, log_line);
    } else {
      even_out_bands(halo, cli_ref, dark_mask, log_line);
    }
  } else {
    log_line("### do not dehalo ###");
  }
  // The corrections act on `fused8` and reach the caller's image through this conversion, so it
  // has to follow every branch.
  ocl_convert_8u_to_16f(halo.fused8, cli_final);
}

void dehalo_v2(ClImage& cli_final, const ClImage& cli_ref, const cv::Mat& ref_small,
               const ClImage& cli_dark_mask, int second_ev) {
  constexpr int kMaxRise = 139;
  constexpr int kVeryDarkEv = -30;
  Halo halo(cli_final, ref_small, ref_small);
  HDR_LOGD("--- dehalo:u1_b  %f , u2_b  %f , diff %f , pos99 %d ---", halo.u1_b, halo.u2_b,
           halo.diff(), halo.pos99);
  // A `second_ev` of -30 still stops at 248; from -31 down, highlights at 250 are corrected too.
  const float white = second_ev < kVeryDarkEv ? 255 : 248;
  // Rises of 61 to 139 pass this test and have their bands evened out.
  if (rise(halo) > kMaxRise || halo.u2_b >= white) {
    print_line("### do not dehalo ###");
  } else if (same_size(cli_dark_mask, cli_final)) {
    correct_risen_highlights(halo, cli_ref, cli_dark_mask, log_line);
  } else {
    // Brings a mask of twice the size down to that of the fused luma, which the kernels work on.
    correct_risen_highlights(halo, cli_ref, ocl_reduced(cli_dark_mask), log_line);
  }
  ocl_convert_8u_to_16f(halo.fused8, cli_final);
}

void dehalo_v3(ClImage& cli_final, const ClImage& cli_ref, const cv::Mat& ref_small) {
  Halo halo(cli_final, ref_small, ref_small);
  HDR_PRINT("--- u1_b  %f , u2_b  %f , diff %f , pos99 %d ---\n", halo.u1_b, halo.u2_b, halo.diff(),
            halo.pos99);
  // Has no limit near white, unlike dehalo_v2, and gives up at a rise of 120 rather than 140.
  if (rise(halo) > kMaxDistance) {
    print_line("### do not dehalo ###");
  } else {
    ClImage trust_all(cli_final.dims(), CV_8UC1);
    // With 255 everywhere, the mask holds no pixel back, and the shared correction can run
    // unchanged.
    trust_all.set_to_255();
    correct_risen_highlights(halo, cli_ref, trust_all, print_line);
  }
  ocl_convert_8u_to_16f(halo.fused8, cli_final);
}

}  // namespace qohdr
