// A thing that moved far by itself in a darker frame, followed as the zoom alignment follows it:
// found on the frame's search against the reference, and cut out of a second warp that carries the
// frame's thing to where the reference shows it.
#pragma once

#include <opencv2/core.hpp>
#include <optional>

#include "align/flow/pyramid.h"
#include "align/warp/gpu_planes.h"
#include "align/yuv_planes.h"
#include "align/zoom/far_mover.h"

namespace qohdr {

// The thing, and the level-1 flow that carries the frame's thing onto the reference's
// (zoom::flow_after_the_thing).
struct DarkerFramesThing {
  zoom::MovedThing thing;
  Flow flow;
  cv::Mat curve;  // brightens the frame to the reference
};

// The frame's water or sky inside a thing that moved far by itself is not the water or sky that
// the reference shows there, yet agrees with it in tone, so the deghosting would trust it; only a
// warp after the whole thing carries the frame's own thing to where the reference shows it. `flow`
// is found on `frame`, the pyramid of `luma` brightened by `curve`; once a thing is found, it
// follows the camera over it, and so it does, thing or none, where its long vectors ran along a
// gradient that the frame shows only in other tones. `on_from_the_flow` tells that a homography
// moved the frame before its search and the flow moves it on, and the thing moves on from there.
// `pace`, where given, is the level-1 motion of the thing that the frame's neighbour cut out, onto
// which the frame was aligned: the frame's thing must keep the chain's pace from it
// (zoom::keeps_the_chains_pace()), and where the search over every motion took a chance match that
// keeps none, or found no thing at all, the thing is searched again at that pace
// (zoom::thing_at_the_chains_pace()). None where no thing keeps it: the frame keeps its flow, as
// where nothing moved far.
std::optional<DarkerFramesThing> darker_frames_thing(const DisRefPyramid& reference,
                                                     const DisFlowPyramid& frame,
                                                     const cv::Mat& luma, const cv::Mat& curve,
                                                     Flow& flow, bool on_from_the_flow,
                                                     std::optional<cv::Point2f> pace = {});

// The thing of frame 1 of a chain, the frame next to the reference, whose white matches whatever
// bright the frame shows there: `middle` as it came, searched as darker_frames_thing() searches it,
// on `frame`, its pyramid brightened by `curve` to `reference`. The chain's darkest frame,
// `darkest_y` as it came, brightened by `darkest_curve` to the middle frame's tones, witnesses:
// - The search against the reference alone may take a chance motion onto still ground, sand onto
//   sand, and the middle frame keeps its thing only where the darkest frame bears it out
//   (zoom::borne_out_by_the_other_darker_frame()), as in the zoom alignment.
// - Where the darkest frame shows the thing one shift on (zoom::thing_one_shift_on()), the thing
//   keeps the pace of that shift, as it moves on at about one pace between the exposures: over
//   sand that the reference clips with a plain disc, the search took the disc's motion a quarter
//   off, onto sand beside it, and the darkest frame bore it out, for the disc really is there.
//   But where the darkest frame bears the thing out over at least as many pixels as it shows of
//   its own, which may have stopped or changed its face, the thing stands off the pace too
//   (zoom::borne_out_by_the_other_darker_frame()), as in the zoom alignment.
// - Where the reference shows the thing only as clipped white, over ground that it clips around
//   it, the search matches nothing of it there, and the darkest frame, aligned onto this one,
//   would be taken to this frame's place of the thing as well: both would show it there, and the
//   fusion would cut it to the reference's white outline. So where the middle frame keeps no thing
//   of its own, the darkest frame, which shows the thing one shift on, leads the frame's thing back
//   to where the white of `reference_y` hides it (zoom/other_darker_frame.h). Where the middle
//   frame clips a colour channel, the frames differ in tone alone, and a shift along a gradient of
//   light matches them as a motion would: the thing is found on the rest of the frame.
// Where the darkest frame stands in the middle frame's place as well, as where a washed-out
// reference gave way to the middle frame, the two are one picture, which tells nothing of the
// middle frame's thing, and the search's thing is kept. The camera held the middle frame still
// (`flow`), and the thing's motion alone moves it. None where no thing is kept and the darker
// frames differ nowhere else, or the reference is not white where the shift leads.
std::optional<DarkerFramesThing> middle_frames_thing(
    const DisRefPyramid& reference, const DisFlowPyramid& frame, const YuvPlanes& middle,
    const cv::Mat& darkest_y, const cv::Mat& darkest_curve, const cv::Mat& reference_y,
    const cv::Mat& curve, Flow& flow);

// How the place that the frame's thing hid is filled, as the zoom alignment fills it
// (zoom::cut_out_the_thing): from the chroma of the frame's target, of half its size, in the
// frame's tones. `onto_neighbour` tells that the target is the brighter neighbour that the frame
// was aligned onto; `other_darker`, where given, is the burst's other darker frame as it came,
// which tells where the reference's white hides the thing and shows what the thing hid. Without
// chroma, nothing is filled.
struct HiddenPlaceFill {
  cv::Mat target_uv;
  bool onto_neighbour = false;
  YuvPlanes other_darker;
};

// What the cut-out leaves for the deghosting.
struct DarkerFramesCut {
  // The cells (image/cell_map.h) where the frame still shows the thing at its own place, or the
  // ground that the cut-out drew over that place where the reference is white, which the
  // deghosting is to repaint from the reference; empty where nothing was cut out, or where that
  // place was filled.
  cv::Mat lay;
  // The place that the fill predicted from the target, CV_8UC1 over `area` of the frame, 255
  // there; the frame does not show it. Empty where nothing was filled.
  cv::Mat filled;
  cv::Rect area;

  // That place over the whole of a frame of `size`; empty where nothing was filled.
  cv::Mat filled_over(cv::Size size) const;
};

// Cuts the thing out of the frame warped after it into `aligned`, the frame warped by the flow
// alone; `unaligned` holds the frame as it came, and `target` the luma of the image that the frame
// was aligned onto. `reference` is the reference's luma, which tells where the reference shows a
// white thing that the cut-out area takes in (zoom::cut_out_area()); a frame aligned onto its
// neighbour finds only the neighbour's own take of the thing in its target there. Where the
// frame's thing lay, it still shows the thing, unless `fill` fills it.
DarkerFramesCut cut_out_darker_frames_thing(const DarkerFramesThing& thing, const cv::Mat& target,
                                            const cv::Mat& reference, GpuPlanes unaligned,
                                            GpuPlanes aligned, const HiddenPlaceFill& fill = {});

}  // namespace qohdr
