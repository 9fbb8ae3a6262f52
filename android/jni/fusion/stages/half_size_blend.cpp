/*
 * Turns the half-size blend into a full-size luma. add_frames_detail() comes first and uses up the
 * finest levels it reads; run_rear_second_phase() calls it itself, then fills fused_gauss and a
 * new result_image, which add_second_phase_detail() needs. The state passes between them in
 * HalfSizeBlend, so each step can run only once per blend.
 */
#include "fusion/stages/half_size_blend.h"

#include "fusion/curves/tone_lut.h"
#include "fusion/stages/highlight_suppress.h"
#include "gpu/ops/finest_level.h"

namespace qohdr {

SharedImage add_frames_detail(HalfSizeBlend& blend, DetailGains gains) {
  const SharedImage mask_1 = std::move(blend.dark_mask_pyramid_1[0]);
  const SharedImage luma = std::move(blend.dark_mask_pyramid[0]);
  // `luma` goes in as the first mask and comes out as the picture.
  ocl_PyrUp_add_laplace_ev6(*blend.result_image, blend.luma_pyramids, blend.last_frame, *luma,
                            *mask_1, blend.level_luts, gains.decay_para, gains.boost_para,
                            blend.brightest_nearby.get());
  blend.last_frame.reset();
  // Frame 2, the reference, keeps its level 0 because add_second_phase_detail() still reads it.
  for (const int frame : {0, 1, 3}) blend.luma_pyramids[frame][0].reset();
  return luma;
}

void run_rear_second_phase(HalfSizeBlend& blend, const SecondPhase& phase,
                           const ExposureStatistics& statistics, Face_relate_para& face_para,
                           exif_needed_info& debug_info) {
  const SharedPyramids& frames = blend.luma_pyramids;
  // The released level 0 remains as a null entry, so size() still counts it.
  const int pyr_levels = static_cast<int>(frames[0].size()) - 2;
  const SharedImage first_phase = add_frames_detail(blend, phase.gains);
  blend.result_image.reset();
  blend.fused_gauss = oclBuildGaussianPyr(first_phase, pyr_levels);
  // The frames other than the reference arrive here without their level 0, so only their coarser
  // levels can be read.
  blend.result_image = wide_highlight_suppress(
      {blend.fused_gauss, frames[0], frames[phase.second_darkest], frames.back(),
       frames[HalfSizeBlend::kReference], phase.face_mask},
      face_para, phase.dark_mask, phase.is_fusion_phase2, statistics, debug_info);
}

SharedImage add_second_phase_detail(HalfSizeBlend& blend, bool is_fusion_phase2,
                                    bool more_ev_plus) {
  constexpr DetailGains kGains = {1, 1.1f};
  const ClImage detail_lut0 =
      is_fusion_phase2 ? get_lut(128, 20, "normal") : get_lut(60, 150, kSteepSpread, kSteepSpread);
  const ClImage detail_lut1 = get_lut(128, 64, more_ev_plus ? "leftmax" : "normal");
  // The result is written over level 0 of fused_gauss, so the first phase's full-size luma is gone
  // afterwards.
  const SharedImage luma = blend.fused_gauss[0];
  ocl_PyrUp_add_laplace_2frame(*blend.result_image, blend.fused_gauss,
                               blend.luma_pyramids[HalfSizeBlend::kReference], *luma, detail_lut0,
                               detail_lut1, is_fusion_phase2, kGains.decay_para, kGains.boost_para,
                               blend.brightest_nearby.get());
  return luma;
}

}  // namespace qohdr
