// A darker frame's place where its thing hid what the reference shows: filled from the reference,
// darkened to the frame's tones, or from the white sky around it; and the cut-out's outline trimmed
// of what it gained by chance there, its notches closed.
#pragma once

#include <opencv2/core.hpp>
#include <optional>

#include "align/yuv_planes.h"
#include "align/zoom/target.h"

namespace qohdr::zoom {

// What the cut-out found of a darker frame's thing within its area, where the frame warped after
// the camera is compared with the target once the curve has brightened the frame: CV_8UC1 masks of
// the area's size.
struct Outline {
  cv::Mat mask;     // the outline, whose pixels the warp after the thing replaces
  cv::Mat changed;  // where the frame plainly differs from the target
  // At p, where it so differs at p + shift: the place that the thing went to.
  cv::Mat comes_changed;
  // Where the target is white and the other darker frame shows that the frame holds the thing at
  // p + shift, as it does where the target shows it at p (other_darker_frame.h); or empty.
  cv::Mat seen_by_the_other;
  // Where the other darker frame is given, it over the area, brought to the frame's camera, in its
  // own tones (CV_8UC3); or empty.
  cv::Mat other_bgr = cv::Mat();
  // What a darker frame's outline gained where the thing's hull took it on over the target's white
  // (cut_out.cpp), with what the outline's later steps grew from that: outside `mask`, which the
  // fill reckons with alone; or empty.
  cv::Mat gained_by_the_hull = cv::Mat();
  // Where the frame warped after the thing, brightened, plainly misses the target pixel by pixel,
  // and the frame's pixel where the thing's match lies, at p + shift, does not differ from the
  // target's there: the match lies on still ground. Or empty, where that is not told.
  cv::Mat missed_from_still_ground = cv::Mat();
  // Where the target is clipped, the frame warped after the camera shows, in the frame's own tones,
  // the white that the frame shows around it, and the frame warped after the thing plainly misses
  // that white. Either, brightened, it misses the target's clip by more than a changed level, and
  // the target keeps its tones where the thing's match lies, at p + shift, so that the match is
  // told from white: the frame's pale thing there agrees with the clip, brightened, as it does
  // where the reference clips it. Or it lies darker than that white and is taken by the curve to
  // the clip itself, a shade that the target's white, here or at p + shift, cannot tell from
  // white. Or empty, where that is not told.
  cv::Mat misses_the_white = cv::Mat();
  // Where the other darker frame is given and shows the thing moved on from the frame's place, its
  // motion from the reference on to that frame, in luma pixels, as the other frame is brought to
  // the frame's camera: the other frame's thing lies at the outline moved so far. Or none.
  std::optional<cv::Point> others_moved_to = std::nullopt;
  // Where the target is clipped, just past where it shows the thing in tones and out of that
  // part's hull, the frame warped after the camera shows the white that the frame shows around it,
  // and the frame warped after the thing lies plainly brighter than that white, in the frame's own
  // tones: a pale ground drawn from a shift away, or the thing's own pale rim. Or empty, where
  // that is not told.
  cv::Mat brighter_than_the_white = cv::Mat();
};

// A darker frame supplies the highlights, and where its thing lies, the reference shows what the
// thing hides in the frame. Neither warp has it there: the one after the camera shows the thing,
// the one after the thing shows what lies beside the thing. The deghosting would reject the thing
// and leave the reference alone there, its white wherever it is clipped, in the thing's shape. So,
// within `area` of `aligned`, before the cut-out, where `found` is what the cut-out found, `shift`
// the thing's motion in luma pixels, and `target` the darker frame's reference with its chroma (the
// reference itself, or the brighter neighbour that the frame was aligned onto):
// - The outline is trimmed of the parts that it gained by chance, where the warp after the thing
//   shows still background like the reference's. A part where the frame shows the thing is kept
//   only if the frame changed too where that part of the thing comes from, in its luma, or in its
//   hue where the reference is white and nearly clipped there; or if the other darker frame shows
//   the thing there where the reference is white; or if the rest of the outline encloses it, or
//   it closes a notch of the outline where the frame shows the thing too.
// - Along the rim of what is kept, the outline gives way where the frame shows the thing and the
//   warp after the thing plainly misses the reference from still ground
//   (`Outline::missed_from_still_ground`), for neither warp has what the reference shows there;
//   and where the frame does not show the thing and the warp after the thing plainly misses the
//   white that the frame shows around it (`Outline::misses_the_white`), or lies brighter than it
//   where the other darker frame shows the thing's match as still ground
//   (`Outline::brighter_than_the_white`), for the frame keeps its own white there.
// - The place that the thing hid takes the reference's pixels, darkened to the frame's tones and in
//   the hue that the frame shows around the place; where the reference is white, it is drawn from
//   the frame's own sky around it (white_fill.h), and where the other darker frame shows the place,
//   it takes the shading and the hue that that frame shows there. The fusion then weighs the place
//   as it weighs the frame around it.
// Returns the outline's mask so trimmed, and the place filled.
struct TrimmedOutline {
  cv::Mat mask;    // the outline, trimmed
  cv::Mat filled;  // the place that the thing hid, filled from the reference: a prediction
};
TrimmedOutline fill_what_the_thing_hid(const YuvPlanes& aligned, const Target& target,
                                       const Outline& found, cv::Rect area, cv::Point shift);

}  // namespace qohdr::zoom
