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
#include "align/zoom/cut_out.h"
#include "gpu/opencl_resource.h"
#include "image/cell_map.h"
#include "image/components.h"
#include "support/check.h"
#include "support/timer.h"

namespace qohdr {

namespace {

// The frame's water or sky inside a thing that moved far by itself is not the water or sky that
// the reference shows there, yet agrees with it in tone, so the deghosting would trust it; only a
// warp after the whole thing carries the frame's own thing to where the reference shows it. `flow`
// is found on the frame moved by the camera, `luma` is that frame and `curve` brightens it.
std::optional<DarkerFramesThing> darker_frames_thing(const DisRefPyramid& reference,
                                                     const DisFlowPyramid& frame,
                                                     const cv::Mat& luma, const cv::Mat& curve,
                                                     Flow& flow) {
  Flow after_camera{flow.x.clone(), flow.y.clone()};
  std::optional<zoom::MovedThing> thing =
      zoom::thing_that_moved_far(after_camera, reference[1].img, frame[1]);
  if (!thing) return {};
  thing->motion =
      0.5f * zoom::motion_at_full_size(*thing, reference[0].img, luma, curve, /*darker=*/true);
  flow = after_camera;
  return DarkerFramesThing{*thing, {flow.x + thing->motion.x, flow.y + thing->motion.y}, curve};
}

// The cells of a frame of `frame` size where, aligned, it still shows its thing at its own place:
// `cut`, the pixels of `area` that the cut-out replaced, moved by the thing's `motion` in pixels,
// and not where the cut-out replaced them. The deghosting finds a moved part of the dark frame by
// its tones, and repaints only what a large square fits into, so as to leave the dark frame's own
// highlights where water or leaves moved a little. Where the frame's thing lay, it missed the
// horns of the crescent that a thing leaves which moved about as far as it is wide, and parts of
// a thing whose tones are like those of what it covers: a horn or a patch of the thing stood
// there in the fused picture.
cv::Mat cells_where_the_thing_lay(const cv::Mat& cut, cv::Rect area, cv::Point2f motion,
                                  cv::Size frame) {
  constexpr int kOutlineGaps = 9;  // pixels: where both warps agree within the thing, none is cut
  constexpr double kLeastCover = 1.0 / 8;  // of a cell's pixels, that show the thing
  // The whole cells over the area and over where the motion takes it.
  const cv::Point reach(cvCeil(std::abs(motion.x)) + kMapCell,
                        cvCeil(std::abs(motion.y)) + kMapCell);
  const cv::Rect near((area.tl() - reach) / kMapCell, (area.br() + reach) / kMapCell);
  const cv::Rect cells = near & cv::Rect({}, cells_covering(frame));
  const cv::Rect window(cells.tl() * kMapCell, cells.size() * kMapCell);
  cv::Mat1b thing(window.size(), 0), lay(window.size(), 0), moved;
  cv::morphologyEx(cut, thing(area - window.tl()), cv::MORPH_CLOSE,
                   cv::getStructuringElement(cv::MORPH_ELLIPSE, {kOutlineGaps, kOutlineGaps}));
  const cv::Matx23d by_motion(1, 0, motion.x, 0, 1, motion.y);
  cv::warpAffine(thing, moved, by_motion, window.size(), cv::INTER_NEAREST, cv::BORDER_CONSTANT);
  moved.setTo(0, thing);
  // Within the frame: a short last cell ends at its edge.
  const cv::Rect in_frame = (cv::Rect({}, frame) - window.tl()) & cv::Rect({}, window.size());
  moved(in_frame).copyTo(lay(in_frame));
  cv::Mat1f cover;
  cv::resize(cv::Mat1f(lay), cover, cells.size(), 0, 0, cv::INTER_AREA);
  cv::Mat result(cells_covering(frame), CV_8UC1, cv::Scalar(0));
  result(cells).setTo(255, cover >= 255 * kLeastCover);
  return result;
}

}  // namespace

// The frame is searched against the reference itself, on the ground as well as in the highlights,
// and where the ground is textured its flow lands it there to a fraction of a pixel that the
// camera's motion misses: it keeps such refinements. Where the search has nothing true to find, in
// water whose ripples changed between the exposures and in lamps, it follows the camera.
DarkerFrameFlow darker_frame_flow(const DisRefPyramid& reference, const YuvPlanes& darker,
                                  const DIS_PARA& para, const cv::Mat& H, bool find_thing) {
  const MyTimer timer("apply_local_align_darker");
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
  if (!warped) return {flow, {}};
  std::optional<DarkerFramesThing> thing;
  if (find_thing) thing = darker_frames_thing(reference, frame, luma, curve, flow);
  if (thing) thing->flow = after_global_flow(H, thing->flow);
  return {after_global_flow(H, flow), std::move(thing)};
}

cv::Mat cut_out_darker_frames_thing(const DarkerFramesThing& found, const cv::Mat& reference,
                                    GpuPlanes unaligned, GpuPlanes aligned) {
  const cv::Size size = reference.size();
  const cv::Rect area = zoom::cut_out_area(found.thing, size, /*darker=*/true, reference);
  if (area.empty()) return {};
  GpuFrame followed(size);
  warp_on_gpu(unaligned, followed.planes(), found.flow);
  const MappedPlanes drawn(followed.planes());
  const MappedPlanes out(aligned);
  const cv::Mat before = out.planes().y(area).clone();
  zoom::cut_out_the_thing(out.planes(), drawn.planes(), {}, reference, /*reference_uv=*/{},
                          found.curve, /*darker=*/true, found.thing, area);
  return cells_where_the_thing_lay(out.planes().y(area) != before, area,
                                   kLumaPerLevel1Pixel * found.thing.motion, size);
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
      camera_flow->x.copyTo(flow.x, lamp);
      camera_flow->y.copyTo(flow.y, lamp);
      continue;
    }
    cv::morphologyEx(lamp, outline, cv::MORPH_GRADIENT, cv::Mat());
    if (cv::countNonZero(outline) == 0) continue;
    flow.x.setTo(cv::mean(flow.x, outline), lamp);
    flow.y.setTo(cv::mean(flow.y, outline), lamp);
  }
}

}  // namespace qohdr
