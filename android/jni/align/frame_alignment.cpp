/*
 * Aligns one frame to the reference by running the flow search, the optional highlight check, the
 * median smoothing and the warp in that order. The other entry points only prepare pyramids,
 * planes or a mask and end up in local_align_frame_cpu_mats_masked(), which does the work.
 */
#include "align/frame_alignment.h"

#include <utility>

#include "align/flow/highlight_check.h"
#include "align/flow/masks.h"
#include "align/flow/multilevel.h"
#include "align/flow/smoothing.h"
#include "align/warp/yuv_remap.h"
#include "support/timer.h"

namespace qohdr {

Flow local_align_frame_cpu_mats(const DisRefPyramid& reference, DisFlowPyramid frame,
                                const YuvPlanes& src, const YuvPlanes& dst, const DIS_PARA& para,
                                HighlightCheck check) {
  // Reads level 1 of both pyramids, so this check needs at least two levels. It must come before
  // the frame's pyramid is moved into the call below.
  const cv::Mat mask = check == HighlightCheck::kAfterGlobalWarp
                           ? graded_block_difference_mask(reference[1].img, frame[1].img)
                           : cv::Mat();
  return local_align_frame_cpu_mats_masked(reference, std::move(frame), src, dst, para, check,
                                           mask);
}

Flow local_align_frame_cpu(const DisRefPyramid& reference, DisFlowPyramid frame,
                           const YuvPlanes& src, cv::Mat& dst_frame, const DIS_PARA& para,
                           HighlightCheck check) {
  return local_align_frame_cpu_mats(reference, std::move(frame), src,
                                    YuvPlanes::of_buffer(dst_frame, src.y.size()), para, check);
}

Flow local_align_frame_cpu_mats_masked(const DisRefPyramid& reference, DisFlowPyramid frame,
                                       const YuvPlanes& src, const YuvPlanes& dst,
                                       const DIS_PARA& para, HighlightCheck check,
                                       const cv::Mat& mask) {
  const MyTimer timer("use_local_align");
  Flow flow = dis_flow_at_level1(reference, frame, para, mask);
  if (check != HighlightCheck::kNone) {
    flow_homography_ssd_check(reference, frame, para, flow,
                              remaining_motion(check == HighlightCheck::kAfterGlobalWarp));
  }
  // Comes after the check, which gets the flow as searched. The warp and the caller then both
  // receive the smoothed flow, so what is returned is what moved the frame.
  smooth_flow_median(flow);
  remap_yuv_mats_by_flow_neon(src, dst, flow);
  return flow;
}

// The curve goes into the reference's pyramid and not the frame's, so the two are compared at the
// frame's brightness while the warp still moves the frame's original planes.
Flow local_align_brighter_cpu(const cv::Mat& reference_y, const YuvPlanes& frame,
                              const cv::Mat& curve, const DIS_PARA& para, const YuvPlanes& dst) {
  return local_align_frame_cpu_mats(build_gradient_pyramid_lut(reference_y, para, curve),
                                    build_binned_pyramid(frame.y, para), frame, dst, para,
                                    HighlightCheck::kNone);
}

}  // namespace qohdr
