// localAlign::process without a GPU.

#include <array>

#include "align/exposures.h"
#include "align/frame_alignment.h"
#include "align/local_align.h"
#include "align/prewarp.h"
#include "support/check.h"
#include "support/thread_pool.h"
#include "support/timer.h"

namespace qohdr {
namespace {

constexpr int kFrames = 3;

// Handles the first three frames and puts each result into the caller's buffers through out_. A
// darker frame is matched against the output of the frame above it, so copy_reference() must come
// first, and the outputs must then be filled from the reference downwards.
class CpuAlignment {
 public:
  CpuAlignment(const Exposures& frames, const std::vector<cv::Mat>& out)
      : frames_(frames), para_(dis_parameters(frames.size(), frames.ref() == 2 ? 1 : 2)) {
    for (int i = 0; i < kFrames; ++i) {
      out_[i] = YuvPlanes::of_buffer(out[i], frames.size());
      lumas_.emplace_back(frames[i].y);
    }
    load_global_align_params(global_);
  }

  void copy_reference() const { frames_.reference().copy_to(out_[frames_.ref()]); }

  // Takes the reference from the input rather than from out_, so it waits for no other output and
  // can run beside another alignment.
  Flow align_brighter(int i) const {
    const BinnedLuma& reference = lumas_[frames_.ref()];
    const cv::Mat curve = brightening_curve(reference, lumas_[i]);
    return local_align_brighter_cpu(reference.full, frames_[i], curve, para_, out_[i]);
  }

  // Aligns a frame to the next brighter one, which must be in its output buffer by now.
  Flow align_to_next(int i) const {
    // The curve compares the two frames as they came, while the flow is searched against frame i +
    // 1 as aligned.
    return align_darker(i, frames_[i], brightening_curve(lumas_[i], lumas_[i + 1]),
                        HighlightCheck::kFitted);
  }

  // The same for the frame just below the reference, after a global warp if there is one.
  Flow warp_and_align_to_next(int i) const {
    const BinnedLuma& reference = lumas_[i + 1];
    const GlobalMotion motion = estimate_global_motion(global_, frames_[i].y, reference);
    if (!motion.found()) return align_to_next(i);

    // From here on the warped planes replace the frame: curve, pyramid and pixels all come from
    // them, so the flow returned holds only the motion that the global warp left.
    const YuvPlanes warped = prewarp(frames_[i], motion);
    return align_darker(i, warped, brightening_curve(BinnedLuma(warped.y), reference),
                        HighlightCheck::kAfterGlobalWarp);
  }

 private:
  Flow align_darker(int i, const YuvPlanes& src, const cv::Mat& curve, HighlightCheck check) const {
    return local_align_frame_cpu_mats(build_gradient_pyramid(out_[i + 1].y, para_),
                                      build_binned_pyramid_lut(src.y, para_, curve), src, out_[i],
                                      para_, check);
  }

  const Exposures& frames_;
  const DIS_PARA para_;
  GLOBAL_ALIGN_PARA global_;
  std::array<YuvPlanes, kFrames> out_;
  std::vector<BinnedLuma> lumas_;
};

}  // namespace

std::vector<FlowPair> localAlign::process(const std::vector<cv::Mat>& src_y,
                                          const std::vector<cv::Mat>& src_uv,
                                          std::vector<cv::Mat>& out, int ref) const {
  QO_ASSERT(ref >= 0 && ref <= 2);
  QO_ASSERT(src_y.size() >= kFrames && out.size() >= kFrames);
  MyTimer timer("local align  ... new");
  const Exposures frames(src_y, src_uv, ref);
  CpuAlignment alignment(frames, out);
  alignment.copy_reference();

  // By index, darker is the lower of the two: frames 0 and 1 for ref 2, 0 and 2 for ref 1, but 1
  // and 2 for ref 0.
  Flow darker, brighter;  // of the two other frames
  if (ref == 2) {
    // Frame 1 has to be finished before frame 0, which is searched against frame 1's output.
    brighter = alignment.align_to_next(1);
    darker = alignment.align_to_next(0);
  } else {
    TaskGroup align_next_frame_task;
    // The two alignments write different outputs and only read the reference, so they can overlap.
    align_next_frame_task.run([&] { brighter = alignment.align_brighter(2); });
    darker = ref == 1 ? alignment.warp_and_align_to_next(0) : alignment.align_brighter(1);
    timer.restart("wait ev6 thread");
    // The task writes brighter, which the return below reads.
    align_next_frame_task.wait(/*help=*/true);
  }
  return {darker.pair_less_mean(), brighter.pair_less_mean()};
}

}  // namespace qohdr
