// localAlign::process_flash. A flash changes shadows and highlights, which a flow takes for motion.
// So each frame is warped twice, globally and locally, and the two are compared in colour.

#include <opencv2/core.hpp>
#include <vector>

#include "align/flow/highlight_check.h"
#include "align/flow/homography_flow.h"
#include "align/flow/multilevel.h"
#include "align/flow/smoothing.h"
#include "align/job.h"
#include "align/local_align.h"
#include "align/warp/warp_mix.h"
#include "align/warp/yuv_remap.h"
#include "image/color_curves.h"
#include "neon/binning.h"
#include "neon/channel_extremes.h"
#include "neon/color.h"
#include "neon/detail_layer.h"
#include "support/check.h"
#include "support/thread_pool.h"

namespace qohdr {
namespace {

cv::Mat quarter_bgr(const YuvPlanes& frame) {
  return yuv2bgr_neon(binning_by4_y_uv(frame.y, frame.uv));
}

// Per pixel the largest difference in any channel, once `bgr` has the reference's colours.
cv::Mat color_distance(const cv::Mat& bgr, const cv::Mat& reference_bgr) {
  std::vector<cv::Mat> curves;
  get_curve_3(reference_bgr, bgr, curves, /*brighten=*/true);
  cv::Mat difference;
  cv::absdiff(reference_bgr, apply_curve_3(bgr, curves), difference);
  cv::Mat distance(difference.size(), CV_8UC1);
  get_max_from_3channels_8u_neon(difference, distance);
  return distance;
}

// Stands in for a homography that the corners did not give: the one that fits the flow, or failing
// that the flow itself, heavily smoothed.
Flow global_part_of(const Flow& flow) {
  constexpr int kSmoothingPasses = 8;
  Flow smoothed = {flow.x.clone(), flow.y.clone()};
  median_blur_flow(smoothed, 5, kSmoothingPasses);
  const cv::Mat H = fit_flow_homography(smoothed).H;
  return H.empty() ? smoothed : flow_of_fit(H, flow.size());
}

// A frame that is brighter than the reference is moved by its flow alone.
void align_brighter(const AlignmentJob& job, int i) {
  const BinnedLuma& reference = job.reference_luma();
  const cv::Mat curve = brightening_curve(reference, job.lumas[i]);
  Flow flow =
      dis_flow_unmasked_at_level1(build_gradient_pyramid_lut(reference.full, job.para, curve),
                                  build_binned_pyramid(job.frames[i].y, job.para), job.para);
  smooth_flow_median(flow);
  remap_yuv_mats_by_flow_neon(job.frames[i], MappedPlanes(job.out[i]).planes(), flow);
}

// Aligns the frames that are darker than the reference.
//
// Both warps move the frame from its own pixels, with sub-pixel precision: a thin wire or a ridge
// against the burnt-out sky, which only these frames show, would stand up to half a pixel off in
// a warp by whole pixels, and nothing in the reference could tell the flow to correct it there.
class FlashAlignment {
 public:
  explicit FlashAlignment(const AlignmentJob& job)
      : job_(job),
        I0_(build_gradient_pyramid(job.frames.reference().y, job.para)),
        reference_bgr_(quarter_bgr(job.frames.reference())),
        staged_(job.frames.size()),
        global_(job.frames.size()) {}

  void align(int i) {
    constexpr int kMaxSpeck = 50;  // quarter-size pixels
    const GpuPlanes out = job_.out[i], staged = staged_.planes(), global = global_.planes();
    const YuvPlanes& frame = job_.frames[i];
    TaskGroup flash_upload_task;
    flash_upload_task.run([&] { staged.upload(frame); });
    const GlobalMotion motion = job_.global_motion(i, job_.reference_luma());

    // With a homography, the flow is searched on the frame that it moved, and corrects what it
    // left; without one, the global warp is what the flow itself holds of the camera's motion.
    Flow flow;
    cv::Mat global_bgr;
    if (motion.found()) {
      flash_upload_task.wait(/*help=*/true);
      warp_on_gpu(staged, global, global_flow(motion.H, frame.y.size()));
      const MappedPlanes moved(global);
      flow = after_global_flow(motion.H, local_flow(moved.planes().y, true));
      global_bgr = quarter_bgr(moved.planes());
    } else {
      flow = local_flow(frame.y, false);
      flash_upload_task.wait(/*help=*/true);
      warp_on_gpu(staged, global, global_part_of(flow));
      global_bgr = quarter_bgr(MappedPlanes(global).planes());
    }
    warp_on_gpu(staged, out, flow);
    const cv::Mat local_bgr = quarter_bgr(MappedPlanes(out).planes());

    const cv::Mat score = diff_8U_plus128_neon(color_distance(global_bgr, reference_bgr_),
                                               color_distance(local_bgr, reference_bgr_));
    mix_warps(global, out, global_warp_weight(score, kMaxSpeck));
  }

 private:
  // Where the reference is burnt out, the search finds a match all the same: one that moves what
  // the darker frame shows out of the white, which erases a ridge against a clipped sky as surely
  // as it looks closer to the reference. So it does in water whose ripples changed between the
  // exposures, and there the chance match shifts ripples onto those of the reference, which the
  // colour comparison of the two warps then prefers: the shore came out with its ripples doubled
  // and stretched. The frame follows the camera in both, unless its flow matches clearly better.
  // Searched against the reference itself, as a low-light burst's dark frame is, it keeps the
  // refinements of a homography that land a hand-held frame to a fraction of a pixel. Without one,
  // the camera's motion is only a fit to this same flow, and a frame that kept its departures from
  // the fit stood 1.6 pixels off where the camera had turned.
  Flow local_flow(const cv::Mat& luma, bool globally_warped) const {
    const cv::Mat curve = brightening_curve(BinnedLuma(luma), job_.reference_luma());
    const DisFlowPyramid frame = build_binned_pyramid_lut(luma, job_.para, curve);
    Flow flow = dis_flow_unmasked_at_level1(I0_, frame, job_.para);
    follow_the_camera_where_nothing_matches(
        I0_, frame, job_.para, flow, remaining_motion(globally_warped),
        globally_warped ? Refinements::kKept : Refinements::kExamined);
    follow_the_camera_where_burnt_out(I0_[1].img, job_.para, flow, globally_warped);
    median_blur_flow(flow, 3);
    return flow;
  }

  const AlignmentJob& job_;
  const DisRefPyramid I0_;
  const cv::Mat reference_bgr_;
  GpuFrame staged_;  // the frame as it came
  GpuFrame global_;  // its global warp
};

}  // namespace

void localAlign::process_flash(const std::vector<cv::Mat>& y_mats,
                               const std::vector<cv::Mat>& uv_mats, const SharedImages& y_clis,
                               const SharedImages& uv_clis, int ref) const {
  QO_ASSERT(ref != 1 || y_mats.size() >= 3);
  const AlignmentJob job("local align", {y_mats, uv_mats, ref}, y_clis, uv_clis,
                         /*finest_level=*/2);
  job.copy(ref);
  if (ref == 1) align_brighter(job, 2);
  FlashAlignment alignment(job);
  for (int i = 0; i < ref; ++i) alignment.align(i);
}

}  // namespace qohdr
