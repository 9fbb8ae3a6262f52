// The reference between a darker and a brighter frame. The GPU aligns the brighter one in a task.
// The darker one is warped both by its homography and by a flow, and the two warps are mixed.
// Until the very end, the reference's images serve as working memory for both.

#include <optional>
#include <utility>

#include "align/bracket/layouts.h"
#include "align/darker_frame.h"
#include "align/flow/homography_flow.h"
#include "align/flow/masks.h"
#include "align/flow/multilevel.h"
#include "align/flow/smoothing.h"
#include "align/gpu_alignment.h"
#include "align/tuning.h"
#include "align/warp/staged_frame.h"
#include "align/warp/warp_mix.h"
#include "align/warp/yuv_remap.h"
#include "gpu/opencl_resource.h"
#include "gpu/ops/perspective.h"
#include "support/check.h"

namespace qohdr {
namespace {

constexpr int kBrighter = 2;

class NeighbourAlignment {
 public:
  NeighbourAlignment(AlignmentJob& job, bool stage_in_first_images)
      : job_(job),
        darker_(job.frames.count() == 3 ? 0 : 1),
        ref_(job.frames.count() == 3 ? 1 : 3),
        first_stands_in_(stage_in_first_images) {
    job_.timer.restart("copy data");
    // A warp cannot run in place, so the darker frame's own images will not do.
    if (!first_stands_in_ || darker_ == 0) own_staging_.emplace(job.frames.size());
  }

  // Returns whether the frame has a homography.
  bool start_brighter() {
    job_.timer.restart("ev6 get_curve");
    const cv::Mat curve = brightening_curve(reference(), job_.lumas[kBrighter]);

    job_.timer.restart("ev6 global_align");
    const GlobalMotion motion = job_.global_motion(kBrighter, reference());
    const YuvPlanes frame = prewarp(job_.frames[kBrighter], motion);
    if (is_static(motion)) {
      job_.out[kBrighter].upload(frame);
    } else {
      brighter_align_task_.run([this, frame, curve] {
        brighter_flow_ = local_align_brighter_gpu_inplace(reference().full, frame, curve, job_.para,
                                                          job_.out[ref_], job_.out[kBrighter]);
      });
    }
    return motion.found();
  }

  // Also sees the brighter frame's task through.
  Flow align_darker() {
    job_.timer.restart("get_dark_trans_mat");
    const GlobalMotion motion = job_.global_motion(darker_, reference());

    job_.timer.restart("I0data init");
    DisRefPyramid I0 = build_gradient_pyramid(reference().full, job_.para);
    return motion.found() ? align_both_ways(I0, motion) : align_by_flow(std::move(I0));
  }

  void copy_the_rest() const {
    job_.copy(ref_);
    if (darker_ != 0 && own_staging_) job_.copy(0);
    ocl_finish();
  }

  const std::optional<Flow>& brighter_flow() const { return brighter_flow_; }

 private:
  const BinnedLuma& reference() const { return job_.lumas[ref_]; }
  GpuPlanes staging() { return own_staging_ ? own_staging_->planes() : job_.out[0]; }
  bool is_static(const GlobalMotion& motion) const {
    return use_static_judgement_ && motion.steady;
  }

  void join_brighter() {
    job_.timer.restart("waitTill ev6_id");
    brighter_align_task_.wait(/*help=*/true);
  }

  // `stand_in` is what is searched if frame 0 takes the darker frame's place.
  DisFlowPyramid darker_pyramid(const cv::Mat& stand_in) {
    job_.timer.restart("get curve and init I1data");
    if (first_stands_in_) return build_binned_pyramid(stand_in, job_.para);
    const BinnedLuma& darker = job_.lumas[darker_];
    return build_binned_pyramid_lut(darker.full, job_.para, brightening_curve(darker, reference()));
  }

  Flow align_by_flow(DisRefPyramid I0) {
    DarkerSearch search = {std::move(I0), darker_pyramid(job_.frames[0].y)};
    join_brighter();
    StagedFrame staged(job_.frames[darker_], staging());

    job_.timer.restart("calc_flow on cpu");
    Flow flow = search.checked_flow(job_.para);
    smooth_flow_median_light(flow);

    job_.timer.restart("waitTill copy_neg_ev");
    staged.warp_into(job_.out[darker_], flow);
    return flow;
  }

  Flow align_both_ways(const DisRefPyramid& I0, const GlobalMotion& motion) {
    const GpuPlanes global = job_.out[ref_], local = job_.out[darker_];
    const Flow camera_flow = global_flow(motion.H, job_.frames.size());
    cv::Mat stand_in;
    if (first_stands_in_) {
      stand_in.create(job_.frames.size(), CV_8UC1);
      remap_Y_neon(job_.frames[0].y, stand_in, camera_flow);
    }

    join_brighter();
    TaskGroup frame_remap_task;
    frame_remap_task.run([&] { stage_and_warp_globally(motion.H, camera_flow, global); });
    Flow flow = gated_flow(I0, darker_pyramid(stand_in));
    // The stand-in was searched after the global warp, but the staged frame has not had one.
    if (first_stands_in_) flow = {flow.x + camera_flow.x, flow.y + camera_flow.y};

    job_.timer.restart("waitTill remap_global");
    frame_remap_task.wait(/*help=*/true);
    const cv::Mat curve =
        brightening_curve(BinnedLuma(MappedMat(std::as_const(global.y))), reference());
    if (is_static(motion)) {
      local.y.copy_cli(global.y);
      local.uv.copy_cli(global.uv);
    } else {
      warp_on_gpu(staging(), local, flow);
    }

    job_.timer.restart("mix global and local");
    mix_global_and_local(global, local, reference(), curve);
    return flow;
  }

  void stage_and_warp_globally(const cv::Mat& H, const Flow& camera_flow, GpuPlanes out) {
    const GpuPlanes frame = staging();
    frame.upload(job_.frames[darker_]);
    if (use_warp_perspective_) {
      const cv::Matx33d to_frame = cv::Matx33d(H).inv(cv::DECOMP_LU);
      oclTrans(frame.y, frame.uv, out.y, out.uv, to_frame * (1 / to_frame(2, 2)));
      ocl_finish();
    } else {
      warp_on_gpu(frame, out, camera_flow);
    }
  }

  // Bright red clips in one channel alone, which the luma's curve cannot match: no flow there.
  Flow gated_flow(const DisRefPyramid& I0, DisFlowPyramid I1) {
    job_.timer.restart("calc_flow on cpu");
    Flow flow = dis_flow_at_level1(I0, I1, job_.para);
    smooth_flow_median_light(flow);
    if (use_redness_mask_) {
      flow.clear(build_redness_mask(job_.frames[ref_]));
      median_blur_flow(flow, 3);
    }
    return flow;
  }

  AlignmentJob& job_;
  const int darker_;
  const int ref_;
  const bool first_stands_in_;
  const bool use_static_judgement_ = local_align_switch("use_static_judgement", true);
  const bool use_redness_mask_ = local_align_switch("use_redness_mask", true);
  const bool use_warp_perspective_ = local_align_switch("use_warp_perspective", false);

  std::optional<GpuFrame> own_staging_;
  std::optional<Flow> brighter_flow_;
  TaskGroup brighter_align_task_;
};

}  // namespace

std::vector<Flow> align_neighbours(AlignmentJob& job, bool stage_in_first_images,
                                   bool& global_align_failed) {
  if (job.frames.count() != 3 && job.frames.count() != 4) QO_FAIL("false");
  NeighbourAlignment alignment(job, stage_in_first_images);
  global_align_failed = !alignment.start_brighter();
  std::vector<Flow> flows = {alignment.align_darker()};
  alignment.copy_the_rest();
  if (alignment.brighter_flow()) flows.push_back(*alignment.brighter_flow());
  return flows;
}

}  // namespace qohdr
