/*
 * Rebuilds the low-light luma level by level: each level is expanded, the coarse ones are fitted
 * into range, and level kToneLevel is matched to the reference if there is a face. The range fit
 * comes first because measure_anchors() measures its result. lighten_face() then draws a curve
 * through those anchors and applies it to the whole level, not just to the face.
 */
#include "fusion/collapse/low_light_driver.h"

#include "fusion/collapse/level_steps.h"
#include "fusion/collapse/tone_match.h"
#include "fusion/curves/merge_tuning.h"
#include "support/log.h"

namespace qohdr {
namespace {

// The highlights stay where they are.
ToneAnchors measure_anchors(const ToneImages& images, const cv::Mat& face) {
  // A fresh record for each call, so nothing noted in an earlier merge bears on the face's means.
  Face_relate_para unlocked;
  float evm_bright = 0;
  const float bright = images.bright_anchor(images.evm, evm_bright).fused;
  const ToneAnchors anchors{.dark = images.dark_anchor(),
                            .mid = images.face_anchor(face, unlocked).means,
                            .bright = {bright, bright}};
  HDR_LOGD("final map %f:%f %f:%f %f:%f", anchors.dark.ev0, anchors.dark.fused, bright, bright,
           anchors.mid.ev0, anchors.mid.fused);
  return anchors;
}

void lighten_face(ClImage& level, const ToneAnchors& anchors) {
  constexpr float kBrightFace = 110;
  const RegionMeans& face = anchors.mid;
  bool is_plausible = true;  // the face decides all the same
  PiecewiseLine curve = fit_footed_lines(Face_relate_para(), is_plausible, anchors, 1);
  if (foot_fails(curve)) {
    straighten_shadows(curve, face);
    HDR_PRINT("line1: %f:%f\n", curve.line1.slope, curve.line1.intercept);
  }
  // A face at 100 that fused to 105 is left alone, while one at 120 gets the curve even if it
  // fused brighter.
  if (face.ev0 > kBrightFace || face.ev0 > face.fused) ocl_PWL_lighten(level, curve);
}

}  // namespace

void oclMergeLaplacePyr_y_ll(const SharedImages& cli_pyr, const SharedImages& evm_pyr,
                             const SharedImages& ev0_pyr, const SharedImages& evp_pyr,
                             const cv::Mat& face) {
  constexpr double kLiftPower = 0.7;
  const RangeExcess limits = read_range_limits(merge_tuning("low_light"), "lowlight");
  collapse(cli_pyr, [&](const CollapseStep& step) {
    const int i = step.index;
    ClImage& level = step.level();
    expand_level(cli_pyr, i);
    if (i >= kToneLevel) fit_range_by_line(level, limits, kLiftPower);
    if (i == kToneLevel && !face.empty()) {
      const ToneImages images(level, level_at(evm_pyr, i + 1), level_at(ev0_pyr, i + 1),
                              level_at(evp_pyr, i + 1));
      lighten_face(level, measure_anchors(images, face));
    }
  });
}

}  // namespace qohdr
