#include "align/low_light/workers.h"

#include <opencv2/imgproc.hpp>
#include <optional>
#include <vector>

#include "align/exposures.h"
#include "align/flow/gpu_flow.h"
#include "align/flow/highlight_check.h"
#include "align/flow/homography_flow.h"
#include "align/flow/multilevel.h"
#include "align/flow/smoothing.h"
#include "align/warp/yuv_remap.h"
#include "gpu/opencl_resource.h"
#include "image/components.h"
#include "support/check.h"
#include "support/timer.h"

namespace qohdr {

// The frame is searched against the reference itself, on the ground as well as in the highlights,
// and where the ground is textured its flow lands it there to a fraction of a pixel that the
// camera's motion misses: it keeps such refinements. Where the search has nothing true to find, in
// water whose ripples changed between the exposures and in lamps, it follows the camera.
DarkerFrameSearch search_darker_frame(const DisRefPyramid& reference, const YuvPlanes& darker,
                                      const DIS_PARA& para, const cv::Mat& H) {
  const bool warped = !H.empty();
  cv::Mat luma;
  if (warped) {
    cv::warpPerspective(darker.y, luma, H, darker.y.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  } else {
    luma = darker.y;
  }
  const cv::Mat curve = brightening_curve(BinnedLuma(luma), BinnedLuma(reference[0].img));
  DisFlowPyramid frame = build_binned_pyramid_lut(luma, para, curve);
  Flow flow = dis_flow_at_level1(reference, frame, para);
  follow_the_camera_where_nothing_matches(reference, frame, para, flow, remaining_motion(warped),
                                          Refinements::kKept);
  if (const std::optional<Flow> camera = fitted_camera_flow(flow)) {
    fill_saturated_flow(reference, flow, [&] { return *camera; });
  } else if (warped) {
    fill_saturated_flow(reference, flow, [&] { return Flow::zeros(flow.size()); });
  } else {
    fill_saturated_flow(reference, flow);
  }
  smooth_flow_median(flow);
  return {luma, curve, std::move(frame), flow};
}

void local_align_equal_light_gpu(const cv::Mat& reference_y, const YuvPlanes& frame,
                                 const DIS_PARA& para, GpuPlanes unaligned, GpuPlanes out) {
  const MyTimer timer("local align_equal_light ON GPU ...");
  unaligned.upload(frame);
  out.y.upload(reference_y);
  gpu_remap_yuv_by_flow(unaligned, out, gpu_flow_at_level1(out.y, unaligned.y, para));
  ocl_finish();
}

void local_align_equal_light_cpu(const DisRefPyramid& reference, const YuvPlanes& frame,
                                 cv::Mat& dst_frame, const DIS_PARA& para) {
  QO_ASSERT(para.finest_level == 1);
  Flow flow = dis_flow_against_pyramid(reference, frame.y, para);
  smooth_flow_median(flow);
  remap_yuv_buffer_by_flow_neon(frame, dst_frame, flow);
}

// A large lamp, such as a burnt-out sky, reaches across the picture, and where the camera turned, a
// single vector would be right along one part of its outline only: it would shift what stands in
// front of the rest, a treetop against the sky. The camera's own motion is right all over it.
void fill_saturated_flow(const DisRefPyramid& reference, Flow& flow,
                         const std::function<Flow()>& camera) {
  constexpr size_t kCellLevel = 4;  // where a pixel is a cell of the flow
  constexpr int kSaturated = 245;
  constexpr size_t kMinCells = 6;
  if (reference.size() <= kCellLevel) return;

  std::vector<std::vector<cv::Point>> lamps;
  find_connected_components(reference[kCellLevel].img(cv::Rect({}, flow.size())) > kSaturated,
                            lamps);
  std::optional<Flow> camera_flow;  // made for the first lamp that takes it
  for (const std::vector<cv::Point>& cells : lamps) {
    if (cells.size() < kMinCells) continue;
    cv::Mat1b lamp(flow.size(), 0), outline;
    for (const cv::Point cell : cells) lamp(cell) = 255;
    if (camera) {
      if (!camera_flow) {
        camera_flow = camera();
        QO_ASSERT(camera_flow->size() == flow.size());
      }
      flow.take(*camera_flow, lamp);
      continue;
    }
    cv::morphologyEx(lamp, outline, cv::MORPH_GRADIENT, cv::Mat());
    if (cv::countNonZero(outline) == 0) continue;
    flow.x.setTo(cv::mean(flow.x, outline), lamp);
    flow.y.setTo(cv::mean(flow.y, outline), lamp);
  }
}

}  // namespace qohdr
