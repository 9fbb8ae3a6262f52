/*
 * Collapses a pyramid in one of two passes, chosen by `mode`, from the coarsest level down. Each
 * level is expanded from the coarser one, the coarse ones are pulled into range by a line, and at
 * kToneLevel the tones are matched to targets measured on the exposures. The finer levels are then
 * built on that result. Corrections and yes-or-no choices go through the face lock in `face_para`,
 * so the order of the steps matters.
 */
#include "fusion/collapse/flash_phase2_driver.h"

#include <algorithm>

#include "fusion/collapse/level_steps.h"
#include "fusion/collapse/two_pass_steps.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {
namespace {

void fit_range(const Pass& pass, const FirstPassSettings& settings, ClImage& level, int step) {
  const RangeExcess measured = calcScale(level);
  // Only the source of the excess depends on the pass. Both take their line from the same
  // settings, so suppress_para counts in the second pass too, while scale1_limit does not.
  const RangeExcess excess = pass.is_second ? second_pass_excess(measured, step, pass.face_para)
                                            : settings.excess(measured, step, pass.face_para);
  HDR_LOGD("adj_scale1: %f adj_scale2: %f\n", excess.scale1, excess.scale2);
  apply_line(level, settings.line(excess));
}

ToneTargets choose_targets(const Pass& pass, const ToneImages& images) {
  constexpr float kNoCap = 255;
  ToneTargets targets = measure_targets(pass, images, images.evm, pass.is_second, kNoCap);
  HDR_LOGD("cur_type: %s\n", pass.is_second ? "SELFIE_PHASE2" : "REAR_CAMERA");
  // The highlights are lifted no further than the face.
  const float face_lift = targets.mid.ev0 - targets.mid.fused;
  // With the face going from 100 to 120, highlights fused at 200 may reach 220 at most. A negative
  // lift is skipped, as it would cap them below their fused level.
  if (pass.is_second && face_lift >= 0) {
    targets.bright.ev0 = std::min(targets.bright.ev0, targets.bright.fused + face_lift);
  }
  if (latch_dark_override(pass, targets.dark)) keep_fused_shadows(targets);
  return targets;
}

void match_tones(const Pass& pass, ClImage& level, const ToneImages& images) {
  HDR_LOGD("sec_flash_linear\n");
  Face_relate_para& face_para = pass.face_para;
  const ToneTargets targets = choose_targets(pass, images);
  bool use_PWL = !pass.has_settled_face();
  PiecewiseLine curve = fit_targets(pass, targets, use_PWL);

  // The latched answer decides, so the branch below need not agree with this frame's own
  // intercept.
  const bool line1_low = face_para.latch(face_para.lock_line1_low, curve.line1.intercept <= 0);
  log_tone_lines(curve, use_PWL);
  if (line1_low) {
    if (!fit_foot(curve, targets.mid)) use_PWL = false;
    log_tone_lines(curve, use_PWL);
  }
  HDR_LOGD("LINE_0  %f:%f\n", curve.line0.slope, curve.line0.intercept);
  // Latched only here because a failed fit_foot() can still clear use_PWL; the logs above show the
  // value before the latch.
  apply_tones(pass, level, images, curve, face_para.latch(face_para.lock_use_pwl, use_PWL));
}

}  // namespace

void oclMergeLaplacePyr_y_sec_flash(const SharedImages& cli_pyr, MergeType mode,
                                    const SharedImages& pyr_evm, const SharedImages& pyr_ev0,
                                    const SharedImages& pyr_evp, const cv::Mat& face,
                                    Face_relate_para& face_para,
                                    const ExposureStatistics& hist_related_para,
                                    exif_needed_info& debug_info) {
  constexpr int kCoarsestRead = 3;
  HDR_LOGD("sec_flash_merge\n");
  QO_ASSERT(mode == REAR_CAMERA || mode == SELFIE_PHASE2);
  const Pass pass = {mode == SELFIE_PHASE2, face, face_para, hist_related_para, debug_info};
  const FirstPassSettings settings = scene_settings(pass);
  const int finest_fitted = pass.is_second ? kFinestRefitted : kFinestFitted;

  collapse(cli_pyr, [&](const CollapseStep& step) {
    const int i = step.index;
    ClImage& level = step.level();
    if (pass.is_second || i > kCoarsestRead) {
      expand_level(cli_pyr, i);
    } else {
      // Here the first pass reads the reference, so `pyr_ev0` needs an entry for each of these
      // fine levels, not just for kToneLevel.
      settings.expand(cli_pyr, i, level_at(pyr_ev0, i));
    }
    if (i >= finest_fitted) fit_range(pass, settings, level, step.from_coarsest());
    // Comes after the range fit, so that the targets are measured on the level as that leaves it.
    if (i == kToneLevel) {
      match_tones(pass, level,
                  {level, level_at(pyr_evm, i), level_at(pyr_ev0, i), level_at(pyr_evp, i)});
    }
  });
}

}  // namespace qohdr
