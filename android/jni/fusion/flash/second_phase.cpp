/*
 * Blends an 8-bit copy of the fused luma with the reference over a pyramid, then collapses the
 * blend into one image. The weights are computed from the two full-size images, before the
 * reference's highlights are cut. The collapse also takes the three exposure pyramids, the face
 * mask and the scene statistics.
 */
#include "fusion/flash/second_phase.h"

#include "fusion/collapse/flash_phase2_driver.h"
#include "fusion/collapse/level_steps.h"
#include "fusion/curves/tone_lut.h"
#include "fusion/stages/highlight_suppress.h"
#include "fusion/stages/merge_state.h"
#include "gpu/ops/convert.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {

SharedImage flash_fusion_phase2(const ClImage& fused, const SharedPyramid& pyr_evm,
                                const SharedPyramid& pyr_ev0, const SharedPyramid& pyr_evp,
                                const cv::Mat& face, Face_relate_para& face_para,
                                const ExposureStatistics& hist_related_para,
                                exif_needed_info& debug_info) {
  constexpr float kDecayNonPortrait = 1;
  constexpr float kSegThre = 40;
  HDR_LOG_HERE();
  const ClImage& ev0 = level_at(pyr_ev0, 0);
  HDR_LOGD(" width,%d height,%d", ev0.width, ev0.height);
  const int levels = pyramid_depth(ev0.dims()) + 1;
  HDR_LOGD("flash_maxlevel: %d", levels);
  const FineLevels fine{.ev0_lut = get_lut(30, 150, kSteepSpread, kSteepSpread),
                        .fused_lut = get_lut(128, 48, "normal")};
  QO_ASSERT(levels >= fine.count);

  const SharedImage fused8 = make_cli(ev0.dims(), CV_8UC1);
  ocl_convert_16f_to_8u(fused, *fused8);
  const SecondPhaseWeights weights =
      oclGetWeight_2s_Q8DXO_flash(*fused8, ev0, fine.ev0_lut, fine.fused_lut, {}, false,
                                  kDecayNonPortrait, kSegThre, 1 << fine.count);
  // Only the blend uses this cut copy; the collapse below gets `pyr_ev0` as the caller passed it.
  const SharedPyramid reference = with_highlights_cut(ev0, levels);
  const SharedImages blended = blend_with_reference(oclBuildGaussianPyr(fused8, levels), reference,
                                                    reference, weights, fine);
  // Works in place on `blended`, whose level 0 is returned afterwards. An empty `face` selects the
  // rear camera's mode, any other the selfie one.
  oclMergeLaplacePyr_y_sec_flash(blended, face.empty() ? REAR_CAMERA : SELFIE_PHASE2, pyr_evm,
                                 pyr_ev0, pyr_evp, face, face_para, hist_related_para, debug_info);
  return blended[0];
}

}  // namespace qohdr
