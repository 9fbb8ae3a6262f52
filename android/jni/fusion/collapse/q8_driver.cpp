/*
 * Collapses the luma pyramid in a first or a second pass, which differ in how a level is expanded
 * and fitted into range. Both then match tones on level kToneLevel: choose_targets() sets the
 * anchors, a curve is fitted through them, and apply_tones() is told whether to use that curve.
 * Only the first pass goes on to remove halos. The caller's face record runs through all of this
 * by reference, so the order of the latch calls and the measurements matters.
 */
#include "fusion/collapse/q8_driver.h"

#include "fusion/collapse/level_steps.h"
#include "fusion/collapse/two_pass_steps.h"
#include "fusion/dehalo/dehalo.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {
namespace {

ToneTargets choose_targets(const Pass& pass, const ToneImages& images, const cv::Mat& evm2) {
  constexpr float kBrightCap = 245;
  Face_relate_para& face_para = pass.face_para;
  ToneTargets targets = measure_targets(pass, images, evm2, pass.follows_face(), kBrightCap);
  targets.bright.ev0 = face_para.latch(face_para.lock_bright_target, targets.bright.ev0);
  // The override stands first so that it runs on every call; behind has_settled_face(), a settled
  // face would skip it.
  if (latch_dark_override(pass, targets.dark) || pass.has_settled_face()) {
    keep_fused_shadows(targets);
  }
  return targets;
}

// A portrait without deep shadows, whose highlights need little lift, is better off with a gain.
bool is_evenly_lit_portrait(const ToneAnchors& anchors, const Face_relate_para& face_para) {
  // Both limits are strict: shadows at 60 and highlights of 200 aimed at 230 qualify with a lift
  // of 30, while a lift of exactly 40 does not.
  return face_para.face_area > 0 && anchors.dark.ev0 > 50 &&
         anchors.bright.ev0 - anchors.bright.fused < 40;
}

void match_tones(const Pass& pass, ClImage& level, const ToneImages& images, const cv::Mat& evm2) {
  Face_relate_para& face_para = pass.face_para;
  const ToneTargets targets = choose_targets(pass, images, evm2);
  bool use_PWL = true;
  PiecewiseLine curve = fit_targets(pass, targets, use_PWL);

  const bool line1_low = face_para.latch(face_para.lock_line1_low,
                                         curve.line1.intercept <= 0 && targets.dark.fused > 0);
  log_tone_lines(curve, use_PWL);
  if (line1_low && !fit_foot(curve, targets.mid)) use_PWL = false;
  if (is_evenly_lit_portrait(targets, face_para)) use_PWL = false;
  print_tone_lines(curve, use_PWL);
  apply_tones(pass, level, images, curve, face_para.latch(face_para.lock_use_pwl_alt, use_PWL));
}

void refit_range(ClImage& level, int step, const FirstPassSettings& settings,
                 Face_relate_para& face_para) {
  const RangeExcess excess = second_pass_excess(calcScale(level), step, face_para);
  HDR_LOGD("adj_scale1: %f adj_sacle2: %f\n", excess.scale1, excess.scale2);
  apply_line(level, settings.line(excess));
}

}  // namespace

void oclMergeLaplacePyr_y_blend_Q8(const SharedImages& cli_pyr, MergeType mode,
                                   const SharedImages& pyr_evm, const SharedImages& pyr_evm2,
                                   const SharedImages& pyr_evp, const SharedImages& pyr_ev0,
                                   const cv::Mat& face, Face_relate_para& face_para,
                                   const cv::Mat& dark_mask,
                                   const ExposureStatistics& hist_related_para,
                                   const SharedImages& dehalo_ref_images,
                                   exif_needed_info& debug_info) {
  QO_ASSERT(mode == REAR_CAMERA || mode == SELFIE_PHASE2);
  const Pass pass = {mode == SELFIE_PHASE2, face, face_para, hist_related_para, debug_info};
  const FirstPassSettings settings = scene_settings(pass);

  collapse(cli_pyr, [&](const CollapseStep& step) {
    const int i = step.index;
    ClImage& level = step.level();
    // The exposures are read one entry further on than the fused pyramid: fused level 2 goes with
    // their entry 3.
    const auto at_level = [i](const SharedImages& pyr) -> ClImage& { return level_at(pyr, i + 1); };
    if (pass.is_second) {
      expand_level(cli_pyr, i);
      if (i >= kFinestRefitted) refit_range(level, step.from_coarsest(), settings, face_para);
    } else {
      settings.expand(cli_pyr, i, at_level(pyr_ev0));
      if (i >= kFinestFitted) {
        // Measured before the light sources are restored, so that their added brightness does not
        // enter the excess from which the line is made.
        const RangeExcess before_restoration = calcScale(level);
        // The half is an integer: with a count of 9, levels from 4 up get no restoration.
        if (i < step.count / 2) restore_light_sources(level, i, at_level(pyr_evm), {});
        apply_line(level, settings.line(before_restoration, step.from_coarsest(), face_para));
      }
    }
    if (i == kToneLevel) {
      const ToneImages images(level, at_level(pyr_evm), at_level(pyr_ev0), at_level(pyr_evp));
      match_tones(pass, level, images, at_level(pyr_evm2).to_mat());
    }

    // This leaves only the lambda, so the collapse goes on with the next level.
    if (pass.is_second) return;
    // Level 2 is also the tone level, so the halo is removed from tones that are already matched,
    // and the curve does not run over the result.
    if (i == 2 && face_para.face_area > 0) {
      dehalo_body(level, at_level(pyr_evm2), dark_mask, level_at(dehalo_ref_images, 3));
    }
    if (i == 1 && face_para.ev0_face_mean > kBrightFaceMean) {
      dehalo_mix_evm_Q8DXO(level, at_level(pyr_evm), dark_mask, level_at(dehalo_ref_images, 0));
    }
  });
}

}  // namespace qohdr
