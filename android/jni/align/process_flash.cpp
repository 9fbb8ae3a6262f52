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
#include "align/warp/unfilled_cells.h"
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
  Flow smoothed = flow.clone();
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
        reference_bgr_(quarter_bgr(job.frames.reference())) {}

  // With `searched`, leaves there the frame's luma, binned by 4, as its search alone would align
  // it. That warp goes through the reference's images, which are filled only once the darker
  // frames are aligned, beside the frame's own warp. Frames may be aligned side by side.
  // With `unfilled`, leaves there the cells that either warp drew from beyond the frame's edge.
  void align(int i, cv::Mat* searched = nullptr, cv::Mat* unfilled = nullptr) {
    GpuFrame staged_frame(job_.frames.size());  // the frame as it came
    GpuFrame global_frame(job_.frames.size());  // its global warp
    const GpuPlanes out = job_.out[i], staged = staged_frame.planes(),
                    global = global_frame.planes();
    const YuvPlanes& frame = job_.frames[i];
    TaskGroup flash_upload_task;
    flash_upload_task.run([&] { staged.upload(frame); });
    const GlobalMotion motion = job_.global_motion(i, job_.reference_luma());

    // With a homography, the flow is searched on the frame that it moved, and corrects what it
    // left; without one, the global warp is what the flow itself holds of the camera's motion.
    Flows flows;
    Flow global_warp;
    cv::Mat global_bgr;
    if (motion.found()) {
      flash_upload_task.wait(/*help=*/true);
      global_warp = global_flow(motion.H, frame.y.size());
      warp_on_gpu(staged, global, global_warp);
      const MappedPlanes moved(global);
      flows = local_flows(moved.planes().y, /*globally_warped=*/true, searched != nullptr);
      flows.aligning = after_global_flow(motion.H, flows.aligning);
      if (searched) flows.searched = after_global_flow(motion.H, flows.searched);
      global_bgr = quarter_bgr(moved.planes());
    } else {
      flows = local_flows(frame.y, /*globally_warped=*/false, searched != nullptr);
      flash_upload_task.wait(/*help=*/true);
      global_warp = global_part_of(flows.aligning);
      warp_on_gpu(staged, global, global_warp);
      global_bgr = quarter_bgr(MappedPlanes(global).planes());
    }
    if (unfilled) {
      const cv::Rect whole({}, frame.y.size());
      *unfilled = unfilled_cells(global_warp, frame.y.size(), whole) |
                  unfilled_cells(flows.aligning, frame.y.size(), whole);
    }
    const cv::Mat global_distance = color_distance(global_bgr, reference_bgr_);
    TaskGroup searched_warp_task;
    if (searched) {
      searched_warp_task.run([&, reference_images = job_.out[job_.frames.ref()]] {
        warp_on_gpu(staged, reference_images, flows.searched);
        keep_local_warp_where_closer(global, global_distance, reference_images);
        *searched = binning_by4_8UC1_neon(MappedMat(reference_images.y));
      });
    }
    warp_on_gpu(staged, out, flows.aligning);
    keep_local_warp_where_closer(global, global_distance, out);
    searched_warp_task.wait(/*help=*/true);
  }

 private:
  struct Flows {
    Flow aligning;  // what the frame is warped by
    Flow searched;  // the same without the repair of what the search found by chance
  };

  // Mixes the global warp into the local one in `out`, unless the local one comes clearly closer to
  // the reference; `global_distance` is the global warp's color_distance().
  void keep_local_warp_where_closer(GpuPlanes global, const cv::Mat& global_distance,
                                    GpuPlanes out) const {
    constexpr int kMaxSpeck = 50;  // quarter-size pixels
    const cv::Mat local_bgr = quarter_bgr(MappedPlanes(out).planes());
    const cv::Mat score =
        diff_8U_plus128_neon(global_distance, color_distance(local_bgr, reference_bgr_));
    mix_warps(global, out, global_warp_weight(score, kMaxSpeck));
  }

  // Where the reference is burnt out, the search finds a match all the same: one that moves what
  // the darker frame shows out of the white, which erases a ridge against a clipped sky as surely
  // as it looks closer to the reference. So it does in water whose ripples changed between the
  // exposures, and there the chance match shifts ripples onto those of the reference, which the
  // colour comparison of the two warps then prefers, and doubles and stretches the ripples along a
  // shore. The frame follows the camera in both, unless its flow matches clearly better.
  // Searched against the reference itself, as a low-light burst's dark frame is, it keeps the
  // refinements of a homography that land a hand-held frame to a fraction of a pixel. Without one,
  // the camera's motion is only a fit to this same flow, and a frame that kept its departures from
  // the fit would stand pixels off where the camera turned.
  // The flow as searched, if asked for, keeps what the search found outside the burnt-out parts:
  // a thing that moved further than the search reaches leaves it only such chance matches.
  Flows local_flows(const cv::Mat& luma, bool globally_warped, bool with_searched) const {
    const cv::Mat curve = brightening_curve(BinnedLuma(luma), job_.reference_luma());
    const DisFlowPyramid frame = build_binned_pyramid_lut(luma, job_.para, curve);
    Flows flows;
    flows.aligning = dis_flow_unmasked_at_level1(I0_, frame, job_.para);
    if (with_searched) flows.searched = flows.aligning.clone();
    follow_the_camera_where_nothing_matches(I0_, frame, job_.para, flows.aligning,
                                            remaining_motion(globally_warped),
                                            refinements_after(globally_warped));
    for (Flow* flow : {&flows.aligning, &flows.searched}) {
      if (flow->x.empty()) continue;
      follow_the_camera_where_burnt_out(I0_[1].img, job_.para, *flow, globally_warped);
      median_blur_flow(*flow, 3);
    }
    return flows;
  }

  const AlignmentJob& job_;
  const DisRefPyramid I0_;
  const cv::Mat reference_bgr_;
};

}  // namespace

void localAlign::process_flash(const std::vector<cv::Mat>& y_mats,
                               const std::vector<cv::Mat>& uv_mats, const SharedImages& y_clis,
                               const SharedImages& uv_clis, int ref, cv::Mat* searched_middle,
                               std::vector<cv::Mat>* unfilled) const {
  QO_ASSERT(ref != 1 || y_mats.size() >= 3);
  QO_ASSERT(searched_middle == nullptr || ref == 2);
  const AlignmentJob job("local align", {y_mats, uv_mats, ref}, y_clis, uv_clis,
                         /*finest_level=*/2);
  if (ref == 1) align_brighter(job, 2);
  FlashAlignment alignment(job);
  // Much of a frame's alignment runs on one core, and the darker frames do not depend on each
  // other.
  if (unfilled) unfilled->assign(y_mats.size(), cv::Mat());
  run_side_by_side(ref, [&](int i) {
    alignment.align(i, i == 1 ? searched_middle : nullptr, unfilled ? &(*unfilled)[i] : nullptr);
  });
  job.copy(ref);
}

}  // namespace qohdr
