#include "deghost/dark_mask.h"
#include "deghost/dark_repaint.h"
#include "deghost/map_filters.h"
#include "deghost/mean_difference.h"
#include "deghost/paths/paths.h"
#include "deghost/repaint_grain.h"
#include "deghost/repair.h"
#include "deghost/source_weight.h"
#include "deghost/thin_runs.h"
#include "deghost/tone_curves.h"
#include "deghost/tone_residual.h"
#include "image/cell_map.h"
#include "support/check.h"
#include "support/log.h"
#include "support/thread_pool.h"

namespace qohdr {
namespace {

constexpr int kReference = 1;
constexpr int kBright = 2;
constexpr int kExtra = 3;

void repair_bright_frame(const Burst& burst, bool use_zsl_input, int first_ev, bool align_flag,
                         WeightRamp ramp) {
  constexpr int kFitLimit = 252;  // from this level in any channel of either frame, left unfitted
  const BinnedFrame& reference = burst.binned[kReference];
  const BinnedFrame& bright = burst.binned[kBright];
  const ToneCurves curves =
      use_zsl_input ? fit_curves(bright.bgr, reference.bgr, ToneShift::kBrighten, kFitLimit)
                    : brightening_curves(bright.bgr, reference.bgr, align_flag);

  if (use_zsl_input) HDR_LOGD("DDDeghost use ZSL\n");
  const ToneResidual first(bright, reference, curves[0]);
  const auto agreement_with = [&](const cv::Mat& predicted) {
    const cv::Mat& target = first.target_by_8();
    return use_zsl_input ? get_src_weight_mean_diff(predicted, target, kLevelRamp, first_ev)
                         : get_src_weight_old(predicted, target, ramp);
  };
  // A thing that moved would tint the residual around it, so the residual is measured again where
  // a first prediction agrees with the frame, and the repair follows the second.
  const ToneResidual residual = first.trusting(agreement_with(first.predict_by_8()));
  const GpuFrame prediction = residual.predict(burst.frames[kReference]);
  const cv::Mat repair = repair_weight(agreement_with(binned_by_8(prediction).bgr));
  const cv::Mat with_runs = with_thin_runs(repair, bright.luma(), binned_luma_by_4(prediction));
  // Where the alignment had nothing of the frame to show, the prediction is all there is.
  blend_matching_grain(
      burst.frames[kBright], prediction,
      fully_repaired_under(with_runs, {burst.unfilled_mask(kBright, with_runs.size())}));
}

void repair_bright_frame_v2(const Burst& burst, bool global_ghost, WeightRamp ramp,
                            const cv::Mat& untrusted_cells) {
  const BinnedFrame& reference = burst.binned[kReference];
  const BinnedFrame& bright = burst.binned[kBright];
  const ToneCurves curves = brightening_curves(bright.bgr, reference.bgr, global_ghost);

  const ToneResidual first(bright, reference, curves[0]);
  const auto agreement_with = [&](const cv::Mat& predicted) {
    return get_src_weight_old_v2(predicted, first.target_by_8(), ramp);
  };
  // A thing that moved would tint the residual around it, so the residual is measured again where
  // a first prediction agrees with the frame.
  const GpuFrame prediction =
      first.is_centred()
          ? retoned(burst.frames[kReference], curves)
          : first.trusting(agreement_with(first.predict_by_8())).predict(burst.frames[kReference]);
  const cv::Mat repair = repair_weight(agreement_with(binned_by_8(prediction).bgr));
  // The frame cannot be trusted, whatever it shows, where its alignment had nothing of it to show
  // and in the cells that the alignment distrusts: where its flow left the camera's motion.
  blend_matching_grain_v2(
      burst.frames[kBright], prediction,
      fully_repaired_under(repair, {burst.unfilled_mask(kBright, repair.size()),
                                    cells_on_grid(untrusted_cells, burst.size(), repair.size())}));
}

}  // namespace

JudgedMask deghost_reference_1(const Burst& burst, const HdrImplementArgs& args, int first_ev,
                               bool align_flag, WeightRamp ramp) {
  HDR_LOGD("deghost ref : 1\n");
  QO_ASSERT(burst.count() > (args.has_zsl_frame ? kExtra : kBright));
  const cv::Mat reference_luma = burst.binned[kReference].luma();
  JudgedMask judged;
  // The bright frame's repair reads the reference and writes the bright frame alone, and the dark
  // frame's mask and repaint leave both untouched: the two run side by side.
  TaskGroup bright_repair;
  bright_repair.run(
      [&] { repair_bright_frame(burst, args.use_zsl_input, first_ev, align_flag, ramp); });
  if (args.has_zsl_frame) {
    judged.mask = equal_exposure_mask(reference_luma, burst.binned[kExtra].luma(), burst.size());
  } else {
    // The mask and the repaint's witnesses compare the dark frame with the reference in its tones.
    const cv::Mat matched =
        match_to_aligned_reference(burst.binned[0].bgr, burst.binned[kReference].bgr);
    judged = normal_binned_dark_mask(burst.bracket(), matched, reference_luma, args.use_zsl_input);
    // Where the alignment filled the place that the dark frame's thing hid, the frame shows the
    // reference's prediction, whose edges the mask cannot tell from the scene's: it is repainted.
    judged.mask =
        enlarged(repaint_moved_dark_frame(burst, judged.mask,
                                          {.filled_place = burst.filled(0), .matched = matched}),
                 burst.size());
  }
  bright_repair.wait(true);
  return judged;
}

JudgedMask deghost_reference_1_v2(const Burst& burst, bool global_ghost, int global_ghost_sum,
                                  WeightRamp ramp, const cv::Mat& untrusted_cells,
                                  const cv::Mat& untrusted_dark_cells) {
  HDR_LOGD("deghost normal ref 1\n");
  QO_ASSERT(burst.count() > kBright);
  JudgedMask judged;
  // As in the normal capture, the dark frame is repainted where it moved and trusted there. Left
  // out, it would leave the fusion the reference and the bright frame alone, and trusted before the
  // reference's highlights, a thing that stood there would be too dark to count: either way a pale
  // outline would show where it had been. A discarded dark frame keeps the mask that suppresses it;
  // nor is the frame's own thing a ghost where the alignment left it, for the repaint replaces it.
  TaskGroup masking;
  masking.run([&] {
    const cv::Size binned = burst.binned[kReference].bgr.size();
    judged = v2_binned_dark_mask(burst.bracket(), global_ghost_sum, V2Intruders::kLeftOut,
                                 cells_on_grid(untrusted_dark_cells, burst.size(), binned));
    if (!judged.discard_dark_frame) {
      judged.mask =
          repaint_moved_dark_frame(burst, judged.mask, {.untrusted_cells = untrusted_dark_cells});
    }
    judged.mask = enlarged(judged.mask, burst.size());
  });
  repair_bright_frame_v2(burst, global_ghost, ramp, untrusted_cells);
  masking.wait();
  return judged;
}

}  // namespace qohdr
