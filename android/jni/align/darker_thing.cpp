#include "align/darker_thing.h"

#include <functional>
#include <opencv2/imgproc.hpp>

#include "align/flow/flow.h"
#include "align/zoom/cut_out.h"
#include "align/zoom/other_darker_frame.h"
#include "image/clipped.h"
#include "support/thread_pool.h"

namespace qohdr {
namespace {

// The cells of `region` and those beside it that still carry a drift of `flow`. The flow falls off
// from a drift's long vectors to the camera's within a cell or so; cleared over the long vectors
// alone, it would step across those cells from their motion to none, and the warp distort there.
cv::Mat with_its_rim(const cv::Mat& region, const Flow& flow) {
  constexpr float kDrift = 1;  // level-1 pixels: more than the flow's sub-pixel mends elsewhere
  cv::Mat1f length;
  cv::magnitude(flow.x, flow.y, length);
  cv::Mat beside;
  cv::dilate(region, beside, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
  return region | (beside & (length > kDrift));
}

// darker_frames_thing(), but the thing that the search over every motion finds, its motion found
// again at full size, is kept only where `stands`, if given, tells that it may be; the frame keeps
// its flow where it may not.
std::optional<DarkerFramesThing> searched_thing(
    const DisRefPyramid& reference, const DisFlowPyramid& frame, const cv::Mat& luma,
    const cv::Mat& curve, Flow& flow, bool on_from_the_flow, std::optional<cv::Point2f> pace,
    const std::function<bool(const zoom::MovedThing&)>& stands) {
  Flow after_camera = flow.clone();
  Flow unsearched = pace ? flow.clone() : Flow();
  cv::Mat only_tones;
  std::optional<zoom::MovedThing> thing =
      zoom::thing_that_moved_far(after_camera, reference[1].img, frame[1], &only_tones);
  // Where the flow ran along a gradient that the frame shows in other tones, nothing moved.
  if (!only_tones.empty()) flow.clear(with_its_rim(only_tones, flow));
  const auto at_full_size = [&] {
    thing->motion =
        0.5f * zoom::motion_at_full_size(*thing, reference[0].img, luma, curve, /*darker=*/true);
  };
  if (thing) {
    at_full_size();
    if (stands && !stands(*thing)) return {};
  }
  // A thing off the chain's pace is a chance match. And where the neighbour cut out a thing, the
  // search over every motion may find none in a frame that still shows its own: the neighbour's
  // fill of its thing's old place can agree with the frame there, and the thing's motion then
  // explains too little of what changed to stand by itself. Searched again at the chain's pace,
  // which tells where it went, it may stand.
  if (pace && (!thing || !zoom::keeps_the_chains_pace(thing->motion, *pace))) {
    after_camera = std::move(unsearched);
    thing = zoom::thing_at_the_chains_pace(after_camera, reference[1].img, frame[1], *pace);
    if (!thing) return {};
    at_full_size();
    if (!zoom::keeps_the_chains_pace(thing->motion, *pace)) return {};
  }
  if (!thing) return {};
  flow = after_camera;
  return DarkerFramesThing{
      *thing, zoom::flow_after_the_thing(flow, thing->motion, on_from_the_flow), curve};
}

}  // namespace

std::optional<DarkerFramesThing> darker_frames_thing(const DisRefPyramid& reference,
                                                     const DisFlowPyramid& frame,
                                                     const cv::Mat& luma, const cv::Mat& curve,
                                                     Flow& flow, bool on_from_the_flow,
                                                     std::optional<cv::Point2f> pace) {
  return searched_thing(reference, frame, luma, curve, flow, on_from_the_flow, pace, {});
}

std::optional<DarkerFramesThing> middle_frames_thing(
    const DisRefPyramid& reference, const DisFlowPyramid& frame, const YuvPlanes& middle,
    const cv::Mat& darkest_y, const cv::Mat& darkest_curve, const cv::Mat& reference_y,
    const cv::Mat& curve, Flow& flow) {
  const bool one_picture = cv::norm(middle.y, darkest_y, cv::NORM_INF) == 0;
  const zoom::DarkerPair witnessed(middle.y, darkest_y, darkest_curve);
  // The darkest frame's search over the whole frame reads neither the flow nor the thing that the
  // search against the reference finds, and nearly every way below asks for it: it runs beside
  // that search, on a pair of its own, and is waited for where it is first asked for, or before
  // the thing found is returned, so that its failure is not lost.
  std::optional<zoom::MovedThing> searched;
  TaskGroup search_of_the_darkest;
  search_of_the_darkest.run([&] {
    searched = zoom::thing_one_shift_on(zoom::DarkerPair(middle.y, darkest_y, darkest_curve),
                                        reference_y, middle.uv);
  });
  const auto shown_one_shift_on = [&]() -> const std::optional<zoom::MovedThing>& {
    search_of_the_darkest.wait(/*help=*/true);
    return searched;
  };
  // Where the two darker frames are one picture, the darkest bears out nothing, and the search's
  // thing stands unchecked.
  std::function<bool(const zoom::MovedThing&)> stands;
  if (!one_picture) {
    stands = [&](const zoom::MovedThing& own) {
      return zoom::borne_out_by_the_other_darker_frame(witnessed, own, shown_one_shift_on());
    };
  }
  std::optional<DarkerFramesThing> thing =
      searched_thing(reference, frame, middle.y, curve, flow, /*on_from_the_flow=*/false,
                     /*pace=*/std::nullopt, stands);
  const std::optional<zoom::MovedThing>& shown = shown_one_shift_on();
  if (thing) return thing;
  if (!shown) return {};
  return DarkerFramesThing{
      *shown, zoom::flow_after_the_thing(flow, shown->motion, /*on_from_the_flow=*/false), curve};
}

DarkerFramesCut cut_out_darker_frames_thing(const DarkerFramesThing& found, const cv::Mat& target,
                                            const cv::Mat& reference, GpuPlanes unaligned,
                                            GpuPlanes aligned, const HiddenPlaceFill& fill) {
  const cv::Size size = target.size();
  const cv::Rect area = zoom::cut_out_area(found.thing, size, /*darker=*/true, reference);
  if (area.empty()) return {};
  // The warp after the thing draws only what the cut-out reads.
  const cv::Rect part = zoom::followed_part(area, size);
  GpuFrame followed(part.size());
  warp_on_gpu(unaligned, followed.planes(), zoom::nodes_over(found.flow, part), part.tl());
  const MappedPlanes drawn(followed.planes());
  const MappedPlanes out(aligned);
  const bool fills = !fill.target_uv.empty();
  // Unfilled, the pixels that the cut-out replaces tell where the frame still shows its thing.
  const cv::Mat before = fills ? cv::Mat() : out.planes().y(area).clone();
  const cv::Mat predicted = zoom::cut_out_the_thing(
      {out.planes(), drawn.planes(), part.tl()},
      {.y = target, .uv = fill.target_uv, .curve = found.curve, .darker = true}, found.thing, area,
      fill.onto_neighbour, fill.other_darker);
  if (fills) return {.lay = {}, .filled = predicted, .area = area};
  return {.lay = zoom::cells_where_the_thing_lay(out.planes().y(area) != before,
                                                 target(area) >= kClippedLevel, area,
                                                 kLumaPerLevel1Pixel * found.thing.motion, size),
          .filled = {},
          .area = area};
}

cv::Mat DarkerFramesCut::filled_over(cv::Size size) const {
  if (filled.empty()) return {};
  cv::Mat whole(size, CV_8UC1, cv::Scalar(0));
  filled.copyTo(whole(area));
  return whole;
}

}  // namespace qohdr
