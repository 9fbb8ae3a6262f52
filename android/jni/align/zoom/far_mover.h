// The search for a thing that moved far by itself: the region of the flow's long vectors, or of
// what still plainly differs from the reference after the flow; the one translation of the thing
// that explains that region, kept only for a solid whole; and that motion found again at full size.
// Its motions and sizes are given for a frame of 2048 x 1536, and scaled to the frame searched.
#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "align/flow/flow.h"
#include "align/flow/pyramid.h"
#include "image/frame_scale.h"

namespace qohdr::zoom {

// After the global homography, the flow mends what it leaves: the lens, depth, the hand's turn, a
// few pixels. A far longer vector follows a thing that moved by itself, and the cells, bilinear
// between their centres, cannot follow it without dragging its surroundings along and smearing it.
// So the flow follows the camera there. A thing that moved as one rigid whole is followed instead
// by a second warp of the whole frame, from which its outline is cut out (cut_out_the_thing). What
// is left where the frame plainly differs, the deghosting replaces.
struct FarRegion {
  cv::Mat1b cells;  // a region of long vectors
  cv::Rect box;     // around it
  int reach;        // the longest component of its vectors, in level-1 pixels
  // Whether it holds where the frame shows the thing as well as where the reference shows it, as
  // what still differs after the flow does (unfollowed_region()).
  bool both_places = false;
};

// Clears the flow's vectors that are longer than it mends, and gives the regions of them, largest
// first, but none that has only a few cells. A thing is one of them, not always the largest: over
// a smooth, nearly white sky, which nothing holds in place, the flow of a large frame drifts, and a
// band of its long vectors may outlast the flow's checks and outgrow a small thing that flew across
// that sky.
std::vector<FarRegion> follow_the_camera_where_a_thing_moved_far(Flow& flow,
                                                                 const FrameScale& scale);

// A thing that moved farther than the flow reaches, over a textured background, may leave the flow
// no long vector at all: each cell settles on some texture nearby that matches as well. Such a
// thing still leaves the frame, after the flow, plainly different from the reference over a large
// region: where the reference shows it and where it went. Once it went farther than its own size,
// those are two regions as large as each other, apart by cells that did not change, which a larger
// frame has more of; the two count together. The region's cells are searched as the long vectors'
// are, as far as a search reaches; none when the region is small.
std::optional<FarRegion> unfollowed_region(const cv::Mat1b& reference, const DisFlowLevel& frame,
                                           const Flow& flow, const FrameScale& scale);

// A thing that moved as one rigid whole, and how it was found.
struct MovedThing {
  cv::Point2f motion;  // level-1 pixels, beyond the camera's
  cv::Rect shown;      // level-1 pixels, around where the reference shows it and the flow found it
  cv::Mat1b pixels;    // the level-1 pixels that its motion was measured on,
  cv::Point corner;    // whose top left corner lies here in the reference
  cv::Mat1b changed;   // the level-1 pixels that changed, from the same corner
  // Where the reference's white hid the thing and the burst's other darker frame told its place
  // (other_darker_frame.h): whether the reference was taken between the two darker frames, which
  // show the thing on either side of it, and not before both. None where the thing's own motion
  // found it, which tells nothing of the burst's order.
  std::optional<bool> reference_between = std::nullopt;
  // The box, in level-1 pixels at the reference's place, that holds the thing whole, as far as
  // known beyond `shown`: where the frame shows it too, or, where the other darker frame told the
  // thing, which it may have told at either end, as far as the two darker frames' takes of it
  // tell. Empty where nothing tells more.
  cv::Rect whole = {};

  // Whether the other darker frame told the thing: its pixels are then those where the two darker
  // frames show it alike, one shift apart, which is what the other frame sees of it, to the pixel
  // of that search.
  bool found_by_the_other() const { return reference_between.has_value(); }
  // The step from where the darker frame of `motion` shows the thing on to where the other darker
  // frame shows it one shift on (thing_one_shift_on()): the motion itself where the reference came
  // before both darker frames, or twice it back where it came between them. `motion` is this
  // thing's, in level-1 pixels, or that rounded to whole ones, as the caller's boxes lie.
  template <typename Point>
  Point step_on_to_the_other(Point motion) const {
    return reference_between.value_or(false) ? -2 * motion : motion;
  }

  // The motion in whole luma pixels of the frame, which is twice the level 1's size.
  cv::Point luma_shift() const { return {cvRound(2 * motion.x), cvRound(2 * motion.y)}; }
  // The box of `pixels` in the reference's luma pixels.
  cv::Rect luma_box() const { return {2 * corner, pixels.size() * 2}; }
};

// The one translation that takes the thing in the reference, brightened, onto the frame, both at
// level 1 and over the reference's view, if it explains the long vectors' cells far better than no
// motion. Those cells lie where the reference shows the thing, or where it went and hides what the
// reference shows there, or both; so the motion is searched among all the pixels that changed
// within its reach of them. That search runs at a quarter of the size over every motion up to twice
// the longest vector found, for the flow falls short of a long motion; then again over every motion
// up to the farthest searched, for it may fall short by more: where the first found a motion, the
// one that leaves less over the region's cells is kept, and where it found none, and not for a
// change of tones alone, a motion stands by the lesser of what it explains in place and from where
// the reference shows the thing. A region that holds both places of the thing is explained in
// place only where the reference shows it, about half of the region however well the motion fits,
// so there a motion also stands by what it leaves around each pixel the better way, in place or
// from where the reference shows the thing; and where no motion searched onto the frame stands,
// the motion is searched back, the frame against the reference, and stands as well by what it
// explains from where the reference shows the thing, for the region may lie mostly where the frame
// shows it, as long as it leaves more once moved a little, as a plain patch matched on plain
// ground does not.
// Each is refined to the whole pixel and a sub-pixel. The sub-pixel is measured on the pixels that
// changed and that agree at the whole pixel or at any of its four neighbours: had they been chosen
// by the whole pixel alone, more of them would lie on its side of the true motion, and the
// parabola's vertex would be drawn towards it, by most of a pixel on a thing whose flat parts agree
// with what they cover. A region that did not move as one whole, or too small to search for, has
// none. Nor has a region whose difference a curve of the tones takes away to within noise: a smooth
// gradient that the frame shows in other tones than the reference, as where the reference clips one
// channel of a bright colour, agrees after a shift along itself. `only_tones`, if given, tells
// whether that was why there is none.
std::optional<MovedThing> rigid_motion(const FarRegion& region, const cv::Mat& reference,
                                       const cv::Mat& frame, const FrameScale& scale,
                                       bool* only_tones = nullptr);

// A thing that moved far by itself, at level 1: where the largest region of the flow's long vectors
// shows one, or else where the frame after the flow still plainly differs from `reference`, or else
// where a lesser region of long vectors, beyond where the largest one's thing was searched, does:
// the one rigid motion of that region. The flow follows the camera on the long vectors, and on the
// region that differs once a thing is found there. None where no region moved as one whole.
// A thing is searched in the largest region of long vectors and in the two largest of those beyond
// it, however many fragments lie beside it. `only_tones`, if given, receives the cells of the
// regions of long vectors, any of them where no thing is found, that only a change of tones drew
// out (rigid_motion()), where the flow ran along a gradient; empty where there are none.
std::optional<MovedThing> thing_that_moved_far(Flow& flow, const cv::Mat1b& reference,
                                               const DisFlowLevel& frame,
                                               cv::Mat* only_tones = nullptr);

// The thing's motion found again at full size, in luma pixels, where `reference` and `frame` show
// the same tones once the darker of them is brightened by `curve`. At level 1, a motion by an odd
// number of pixels lies between two binned pixels, and a fraction of a level-1 pixel off doubles
// the thing's texture wherever the fusion mixes the frame with the reference. The search starts
// from the level-1 motion and keeps to a few pixels around it; the doubled level-1 motion stands
// where it ends at its edge. A thing striped askew leaves the level-1 search a valley of motions
// along its stripes, and its motion there may lie a few pixels down the valley from the thing's:
// the search follows the valley down, diagonals and all, to fewer than six pixels from
// the level-1 motion, so that the sub-pixel fit's neighbours stay within the frame's window.
cv::Point2f motion_at_full_size(const MovedThing& thing, const cv::Mat& reference,
                                const cv::Mat& frame, const cv::Mat& curve, bool frame_is_darker);

// The level-1 flow that the warp after the thing follows, given the frame's `flow` and the thing's
// `motion`, in level-1 pixels, both measured on the frame as the flow received it. Where the frame
// was moved by a homography and then by its flow (`on_from_the_flow`), the flow over the thing
// follows the camera, which the homography took out, and the thing moves on from there. Elsewhere
// the thing follows its motion alone: without a homography, the motion was measured on the frame
// as it stands and holds the camera's motion already, where the flow follows a camera fitted to the
// flow, whose drift would be added on top; and a frame delivered without its flow has none to add.
Flow flow_after_the_thing(const Flow& flow, cv::Point2f motion, bool on_from_the_flow);

// Whether the darkest frame's thing, aligned onto its neighbour as aligned, keeps the pace of the
// neighbour's thing, both measured after a homography, in level-1 pixels. The neighbour's cut-out
// put its thing at the reference's place, so the darkest frame's motion onto it is its motion from
// the reference: the neighbour's motion once more, where the reference came before both darker
// frames, or that motion back, where it came between them, as the thing moves on by about as much
// at each step. A motion at neither pace is a chance match: where the neighbour filled its own old
// place flat from the reference's white, the darkest frame's flat thing agrees with that fill
// better than with the ground that it shows there, and the search took the thing from there.
bool keeps_the_chains_pace(cv::Point2f motion, cv::Point2f neighbours_motion);

// The darkest frame's thing onto its neighbour at the chain's pace (keeps_the_chains_pace()), where
// the search over every motion took a chance match instead: the neighbour's cut-out filled its own
// old place from the reference's white, and a thing as plain as the ground that it crosses agrees
// with that fill as well as with the neighbour's thing at the reference's place. So each region of
// the long vectors is searched again from the neighbour's motion back and from twice it, and the
// first motion that stands there as any thing's must, and still keeps the pace, is the thing's.
// The flow follows the camera on the long vectors. None where no such motion stands.
std::optional<MovedThing> thing_at_the_chains_pace(Flow& flow, const cv::Mat1b& reference,
                                                   const DisFlowLevel& frame,
                                                   cv::Point2f neighbours_motion);

}  // namespace qohdr::zoom
