#include <array>
#include <optional>

#include "align/bracket/layouts.h"
#include "align/darker_frame.h"
#include "align/darker_thing.h"
#include "align/flow/highlight_check.h"
#include "align/flow/homography_flow.h"
#include "align/flow/moved_body.h"
#include "align/flow/smoothing.h"
#include "align/warp/staged_frame.h"
#include "align/warp/unfilled_cells.h"
#include "image/frame_scale.h"
#include "neon/binning.h"
#include "support/check.h"

namespace qohdr {
namespace {

// How far, in pixels of the flow's level, the neighbour's flow must leave the camera's motion to
// have followed a thing that moved, rather than a bend of the frame or a search that ran off in the
// white: in a still burst of rocks by a burnt-out sea, such runs went beyond 6 pixels.
constexpr float kThingMotion = 20;

// A frame in register with the reference: the flow that brought it there, the cells (255 on the
// flow's grid; empty if none) of the bodies in it that moved by themselves, which it shows where
// the reference does, and what the cut-out of a thing that moved far filled (empty if none).
struct Registered {
  Flow flow;
  cv::Mat bodies;
  DarkerFramesCut cut;
  std::optional<cv::Point2f> cut_motion;  // of the thing cut out, in level-1 pixels; none if none
};

// The bodies that moved by themselves in the searched `flow` of the frame next to the reference,
// measured against the camera's motion. Held still, the camera stands where the search starts. A
// frame whose camera motion is unknown has none to measure them against, and keeps to the rules.
BodiesOwnFlow bodies_beyond_the_camera(const AlignmentJob& job, const Flow& flow,
                                       const GlobalMotion& camera) {
  const cv::Mat& reference = job.reference_luma().full;
  if (camera.steady) return BodiesOwnFlow::found(flow, reference);
  if (!camera.found()) return {flow, cv::Mat()};
  return BodiesOwnFlow::found(
      flow, reference, flow_of_fit(level1_homography(camera.H), flow.size(), job.para.patch_size));
}

// The curves that brighten each darker frame to the next as they came: frame 0's to frame 1 and
// frame 1's to the reference. The darkest frame's also brings it to frame 1's tones where it
// witnesses for frame 1's thing.
using DarkerCurves = std::array<cv::Mat, 2>;

// A thing that moved farther than the search reaches leaves the frame, after the flow, showing its
// own thing where it stood, and what lay there where the target shows the thing; where the
// reference is white, the deghosting cannot tell that from a still frame, and the thing would stand
// twice in the picture. So the frame's thing is followed by a second warp and cut out of it, and
// the place that it hid is filled from the target in the frame's tones, as the zoom alignment does
// it. No homography moves the frame before its search, so only a frame that the camera held still
// is searched, by the global step or by its flow: a long vector then follows the thing alone, and
// the thing's motion alone moves the frame to it. A large thing that moved far moves enough of the
// global step's blocks for it to find the camera moving where it was not, the more so in a larger
// frame, so a frame whose flow shows the camera still is searched as well. The frame next to the
// reference is searched against the reference alone, and the darkest frame witnesses for its thing;
// a frame farther out keeps the pace of the thing that its neighbour, `next_frame`, cut out.
std::optional<DarkerFramesThing> thing_beyond_the_search(const AlignmentJob& job, int i,
                                                         const DarkerSearch& search,
                                                         const DarkerCurves& curves,
                                                         const GlobalMotion& camera, Flow& flow,
                                                         const Registered& next_frame) {
  if (!(camera.steady || shows_the_camera_still(flow))) return std::nullopt;
  if (i + 1 == job.frames.ref()) {
    return middle_frames_thing(search.I0, search.I1, job.frames[i], job.frames[i - 1].y,
                               curves[i - 1], job.frames.reference().y, curves[i], flow);
  }
  return darker_frames_thing(search.I0, search.I1, job.frames[i].y, curves[i], flow,
                             /*on_from_the_flow=*/false, next_frame.cut_motion);
}

// How the place that frame i's thing hid is filled: from the chroma `next_uv` of the frame that it
// was aligned onto. Next to the reference, the darker frame before it witnesses, as it came, where
// the reference is white; a frame farther out is filled from its brighter neighbour as aligned.
HiddenPlaceFill fill_for(const AlignmentJob& job, int i, const cv::Mat& next_uv) {
  const bool next_is_reference = i + 1 == job.frames.ref();
  return {.target_uv = next_uv,
          .onto_neighbour = !next_is_reference,
          .other_darker = next_is_reference ? job.frames[i - 1] : YuvPlanes{}};
}

// `next` is the luma of frame i + 1, in register with the reference, and `next_uv` its chroma.
// `next_frame` is how it came there, empty for the reference itself. `reference` is the
// reference's luma at the flow's level.
Registered align_to_next(const AlignmentJob& job, int i, const DarkerCurves& curves,
                         const BinnedLuma& next, const cv::Mat& next_uv,
                         const Registered& next_frame, const cv::Mat1b& reference,
                         GpuPlanes staging) {
  StagedFrame staged(job.frames[i], staging);
  TaskGroup camera_task;
  GlobalMotion camera;
  camera_task.run([&] { camera = job.global_motion(i, next); });
  DarkerSearch search = {build_gradient_pyramid(next.full, job.para),
                         build_binned_pyramid_lut(job.frames[i].y, job.para, curves[i])};
  Flow flow = search.checked_flow(job.para);
  camera_task.wait(/*help=*/true);
  // A body that moved by itself keeps its own flow through the rules below. The frame next to the
  // reference finds its bodies; the frame before it is searched against that one as aligned, which
  // shows them where the reference does, and keeps what it found over them.
  const bool next_is_reference = i + 1 == job.frames.ref();
  const BodiesOwnFlow bodies = next_is_reference ? bodies_beyond_the_camera(job, flow, camera)
                                                 : BodiesOwnFlow(flow, next_frame.bodies);
  // In water whose ripples changed between the exposures the search finds a chance match all the
  // same, pixels away, which would bend the ripples one way in a hand-held burst and another in a
  // still one. The frame follows the camera there unless its flow matches clearly better. The
  // camera's motion is the global step's, for no homography moves these frames before their
  // search, and one fitted to this same flow follows its chance matches.
  if (camera.found()) {
    follow_the_camera_where_nothing_matches(search.I0, search.I1, job.para, flow,
                                            level1_homography(camera.H), Refinements::kExamined);
  }
  if (!next_is_reference) {
    follow_the_camera_where_burnt_out(reference, job.para, flow, search.warped,
                                      cells_off_the_camera(next_frame.flow, kThingMotion));
  }
  bodies.restore(flow);
  carry_things_across_their_burnt_out_holes(reference, flow, kThingMotion);
  // The frame before it keeps the pace of the thing that that frame cut out: the search over every
  // motion took the darkest frame's plain disc on sand, which the reference clipped with it, for
  // one that moved almost twice the step, onto the place that the neighbour's thing left and
  // filled. Cut out at that motion, the thing covered a crescent of the reference's disc, and over
  // the rest the frame kept its own rippled sand, which the fusion took inside the disc.
  std::optional<DarkerFramesThing> thing =
      thing_beyond_the_search(job, i, search, curves, camera, flow, next_frame);
  // The frame next to the reference keeps the search's chance matches where the reference is burnt
  // out, for anything bright matches white there: they come as a band of cells beside what moved,
  // which the medians wipe. The band spans a share of the frame, and the medians reach as far at
  // any size: held to cells, they would leave it standing in a large frame, smeared across a
  // white sky.
  smooth_flow_median_at(flow, FrameScale(job.frames[i].y.size()));
  staged.warp_into(job.out[i], flow);
  DarkerFramesCut cut;
  std::optional<cv::Point2f> cut_motion;
  if (thing) {
    // A frame farther out is cut out against its neighbour as aligned, which shows its thing where
    // the reference does and fills the place that its thing hid, and so hides other ground than
    // it did as it came: near the neighbour's clip, where the curve between the two is steepest,
    // the curve fitted on the frames as they came brightened the frame's shaded wall beside a
    // white tower some thirteen levels past the aligned neighbour's, the whole still wall seemed to
    // change, and the outline took the tower's foot beside the reference's disc, drawn from that
    // wall, a grey-blue patch. So the cut-out compares the frame with the neighbour as aligned,
    // through a curve fitted onto it.
    if (!next_is_reference) thing->curve = brightening_curve(job.lumas[i], next);
    cut = cut_out_darker_frames_thing(*thing, next.full, job.reference_luma().full, staging,
                                      job.out[i], fill_for(job, i, next_uv));
    cut_motion = thing->thing.motion;
  }
  return {flow, bodies.cells(), cut, cut_motion};
}

}  // namespace

std::vector<Flow> align_chain(const AlignmentJob& job, std::vector<cv::Mat>* unfilled,
                              std::vector<CutOutCells>* cut_outs) {
  QO_ASSERT(job.frames.ref() == 2);
  GpuFrame staging(job.frames.size());
  TaskGroup ref_copy_task;
  ref_copy_task.run([&] { job.copy_from(2); });
  const cv::Mat1b reference = binning_by2_8UC1_neon(job.frames.reference().y);
  const DarkerCurves curves = {brightening_curve(job.lumas[0], job.lumas[1]),
                               brightening_curve(job.lumas[1], job.lumas[2])};
  const Registered near = align_to_next(job, 1, curves, job.reference_luma(),
                                        job.frames.reference().uv, {}, reference, staging.planes());
  Registered dark;
  {
    const MappedPlanes aligned_near(job.out[1]);
    dark = align_to_next(job, 0, curves, BinnedLuma(aligned_near.planes().y),
                         aligned_near.planes().uv, near, reference, staging.planes());
  }
  ref_copy_task.wait(/*help=*/true);
  const cv::Size size = job.frames.size();
  if (unfilled) {
    unfilled->assign(job.frames.count(), cv::Mat());
    (*unfilled)[0] = unfilled_cells(dark.flow, size, cv::Rect({}, size));
    (*unfilled)[1] = unfilled_cells(near.flow, size, cv::Rect({}, size));
  }
  if (cut_outs) {
    cut_outs->assign(job.frames.count(), {});
    (*cut_outs)[0].filled = dark.cut.filled_over(size);
    (*cut_outs)[1].filled = near.cut.filled_over(size);
  }
  return {dark.flow, near.flow};
}

}  // namespace qohdr
