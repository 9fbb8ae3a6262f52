// The flash entry point.
#include <span>

#include "deghost/deghost.h"
#include "deghost/low_light/bright_frame.h"
#include "deghost/low_light/dark_frame.h"
#include "deghost/repair.h"
#include "deghost/source_weight.h"
#include "deghost/tone_residual.h"
#include "gpu/opencl_resource.h"
#include "image/color_curves.h"
#include "support/check.h"

namespace qohdr {
namespace {

// Predicts the bright frame from the reference, with tone curves and a residual both taken from
// the binned pair, then compares the prediction with the frame as it is. The blend writes into
// `bright` itself, weighted by how well the two agree.
void repair_bright_frame(const GpuFrame& bright, const GpuFrame& reference) {
  const BinnedFrame target = binned_by_4(bright);
  const BinnedFrame source = binned_by_4(reference);
  ToneCurves curves;
  get_curve_3_search(target.bgr, source.bgr, curves, true);
  const GpuFrame prediction = ToneResidual(target, source, curves[0]).predict(reference);
  const cv::Mat agreement =
      get_src_weight_largest_channel(binned_by_4(prediction).bgr, target.bgr, kLevelRamp);
  blend_into(bright, prediction, repair_weight(agreement));
}

}  // namespace

void Deghost::deghost_process_flash(SharedImages& Y, SharedImages& UV, int ref,
                                    const std::vector<cv::Mat>& unfilled) const {
  QO_ASSERT(Y.size() >= 3 && UV.size() >= 3);
  QO_ASSERT(ref == 1 || ref == 2);
  Y.resize(3);
  UV.resize(3);
  GpuFrames frames = frames_of(Y, UV);
  frames.push_back(allocate_frame(frames[0].size()));
  // Bound only after the push_back, which may move the elements.
  const GpuFrame& reference = frames[ref];

  if (hdrargs.isSeTrigger) {
    const cv::Mat lut = meanval(MappedMat(*reference.y));
    // With `ref` 1 this overwrites the third input, with `ref` 2 it fills the new fourth frame.
    brighten(reference, lut, frames[ref + 1]);
  }
  // `unfilled` may hold fewer maps than there are dark frames, even none, so the count is capped.
  rebuild_flash_dark_frames(std::span(frames).first(ref), reference,
                            std::span(unfilled).first(std::min<size_t>(ref, unfilled.size())));
  if (ref == 1) repair_bright_frame(frames[2], reference);
  // Skipped only when the brightening has already filled the fourth frame.
  if (ref == 1 || !hdrargs.isSeTrigger) copy_frame(frames[2], frames[3]);

  Y.push_back(frames[3].y);
  UV.push_back(frames[3].uv);
  ocl_finish();
}

}  // namespace qohdr
