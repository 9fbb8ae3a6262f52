#include "fusion/selfie/second_phase.h"

#include <algorithm>
#include <cmath>

#include "fusion/collapse/selfie_phase2_driver.h"
#include "fusion/curves/curve_table.h"
#include "fusion/curves/tone_lut.h"
#include "fusion/stages/merge_state.h"
#include "fusion/statistics/thumbnails.h"
#include "gpu/ops/arithmetic.h"
#include "gpu/ops/convert.h"
#include "gpu/ops/filters.h"
#include "gpu/ops/levels.h"
#include "gpu/ops/pyramid.h"
#include "gpu/ops/weight_maps.h"
#include "gpu/ops/weighted_add.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {
namespace {

// The reference's level from which it shows its clip instead of the scene.
constexpr int kClippedReference = 252;

struct ReferenceTrust {
  int lut_node;  // the level above which the reference fades out
  float sigma;   // the width of the bell that rates the exposure
};

ReferenceTrust judge_reference(const cv::Mat& ev0_small, const cv::Mat& face_mask,
                               float face_oe_ratio) {
  constexpr int kLowestNode = 178;
  constexpr int kHighestNode = 238;
  constexpr int kBurntFaceNode = 210;
  constexpr double kHardlyClipped = 0.005;
  constexpr double kBurntFaceShare = 0.01;
  const float ev0_expo_area = share_of(ev0_small >= kClippedReference);

  // The node rises with the face's highlights, so that they stay the reference's.
  const int face_node = kLowestNode + static_cast<int>(std::pow(face_oe_ratio, 0.6) * 255);
  ReferenceTrust trust{std::min(face_node, kHighestNode), 48};
  if (ev0_expo_area < kHardlyClipped) {
    trust = {kHighestNode, 20};
  } else if (face_share_above(ev0_small, face_mask, 244) > kBurntFaceShare) {
    trust.lut_node = kBurntFaceNode;
  }
  HDR_LOGD("selfie_fusion_phase2: face_oe_ratio %f, lut_node: %d ev0_clip: %d   ev0_expo_area: %f",
           face_oe_ratio, trust.lut_node, 255, ev0_expo_area);
  return trust;
}

// The reference's share of the blend.
SharedImage reference_weight(const ClImage& fused, const ClImage& ev0, const cv::Mat& face_mask,
                             ReferenceTrust trust) {
  const ClImage lut_roll = make_lut(falling_curve(trust.lut_node, kSteepSpread));
  const ClImage lut_normal = get_lut(128, trust.sigma, "normal");
  return oclGetWeight_2s_selfie(fused, ev0, lut_roll, lut_normal,
                                ClImage(face_confidence(face_mask)), true, 1)
      .ev0;
}

// 1 where the 8-bit reference is clipped and 0 elsewhere, in half float.
ClImage clipped_pixels(const ClImage& ev0) {
  CurveTable clipped{};
  std::fill(clipped.begin() + kClippedReference, clipped.end(), 1.0f);
  ClImage share(ev0.dims(), kHalf);
  ocl_LUT_half(ev0, share, make_lut(clipped));
  return share;
}

// The share of a coarser level that clipped pixels reach: each finer pixel first takes the largest
// share among its 3 x 3 neighbours. A clipped area keeps its whole share at the levels whose pixels
// it covers and reaches one finer pixel beyond its edge at each; a lone clipped pixel loses about a
// quarter of its share a level.
ClImage reduced_reach(const ClImage& clipped) {
  ClImage widened(clipped.dims(), kHalf);
  ocl_max_filter3(clipped, widened);
  return ocl_reduced(widened);
}

// Turns `fused` into level 0 of the blended Laplacian pyramid.
//
// A coarse level of the reference averages its clipped white with what lies around it, and beside
// a dark edge in a burnt sky it shows a flatter step than the first phase does. The weight, a blur
// of the finest level's, lends the reference the trust of the dark side over the sky there: its
// coarse levels would lift that sky, while the finer ones, where the sky's weight is its own, keep
// the first phase's detail, and the sky would glow beside the edge. So from level 1 on, the
// reference counts only as far as its clipped pixels do not reach the level.
SharedImages blend(const SharedImage& fused, const SharedPyramid& ev0_pyr,
                   const SharedImage& ev0_weight) {
  const int levels = static_cast<int>(ev0_pyr.size()) - 2;
  const SharedPyramid weights = oclBuildGaussianPyr(ev0_weight, levels);
  SharedImages blended = oclBuildLaplacePyr_OnLayer0(fused, levels);
  blended.pop_back();
  ClImage clipped = clipped_pixels(*ev0_pyr[0]);
  for (int level = 0; level <= levels; ++level) {
    ClImage& weight = *weights[level];
    if (level > 0) {
      clipped = reduced_reach(clipped);
      ocl_mad(clipped, weight, weight, -1);
    }
    ClImage& detail = *blended[level];
    ocl_mad(weight, detail, detail, -1);
    ocl_Laplace_mad(ev0_pyr[level + 1], ev0_pyr[level], weight, detail, 1);
  }
  return blended;
}

// Beside what the reference burns out, the blend takes the reference's finer levels and not its
// coarser ones, so a dark thing there gets the reference's steep step down from white without the
// light that the reference's coarse levels give it back: it came out far darker than either
// picture shows it, a shadow black where the first phase held it at 19 levels and the reference
// at 48. The blend may deepen a dark thing by the reference's sharper contrast, but the thing keeps
// at least kHeldShare of the darker of the two pictures' levels.
void hold_dark_things(ClImage& blended, const ClImage& first_phase, const ClImage& ev0) {
  constexpr float kHeldShare = 0.7f;
  ocl_hold_above_darker(blended, first_phase, ev0,
                        make_lut(tabulate([](int level) { return kHeldShare * level; })));
}

}  // namespace

SelfiePhase2 selfie_fusion_phase2(const SharedImage& cli_final, const SharedImage& cli_ev0,
                                  const SharedImage& cli_frame0, const HDRData& hdrData,
                                  const FaceMask& faces, const Tuning& selfie,
                                  const HeldColourFrames& colours) {
  constexpr int kOverexposedSkin = 220;
  QO_ASSERT(!faces.empty());
  const cv::Mat& face_mask = faces.mask;
  HDR_LOGD("selfie_fusion_phase2");
  const cv::Mat& ev0_small = hdrData.y_bin8.at(2);
  const float face_oe_ratio = face_share_above(ev0_small, face_mask, kOverexposedSkin);
  const ReferenceTrust trust = judge_reference(ev0_small, face_mask, face_oe_ratio);

  ocl_clamp(*cli_final, *cli_final, 0, 255);
  const ClImage first_phase = ocl_converted(*cli_final, CV_8U);  // the pyramid takes its place
  const int levels = pyramid_depth(cli_final->dims()) + 1;
  const SharedPyramid ev0_pyr = oclBuildGaussianPyr(cli_ev0, levels);
  const SharedImages blended =
      blend(cli_final, ev0_pyr, reference_weight(*cli_final, *cli_ev0, face_mask, trust));
  oclMergeLaplacePyr_y_selfie_phase2(blended, SELFIE_PHASE2, ev0_pyr,
                                     oclBuildGaussianPyr(cli_frame0, levels), faces, selfie,
                                     colours);
  hold_dark_things(*blended[0], first_phase, *cli_ev0);
  return {blended[0], face_oe_ratio};
}

}  // namespace qohdr
