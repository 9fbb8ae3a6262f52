// Where a darker frame shows its thing, as the other darker frame of the burst tells it, where the
// reference is white and cannot.
#pragma once

#include <opencv2/core.hpp>
#include <optional>

#include "align/exposures.h"
#include "align/zoom/far_mover.h"

namespace qohdr::zoom {

// A darker frame, `frame` (the region's luma warped after the camera), and the burst's other darker
// frame, `other` (over the region as it came), with the curve that brings the other to the frame's
// tones. The curve is matched over the whole of both frames: about a thing that moved, the two show
// other shares of it and of what it covers, and a curve matched over that part alone runs steeply
// from the one's levels to the other's in between, where grain on pale sand flips a pixel from the
// one to the other. It is fitted once, where it is first asked for, unless it is given; one pair
// serves one thread.
class DarkerPair {
 public:
  DarkerPair(const cv::Mat& frame, const cv::Mat& other) : frame(frame), other(other) {}
  // `curve` is brightening_curve() from the other's binning onto the frame's.
  DarkerPair(const cv::Mat& frame, const cv::Mat& other, const cv::Mat& curve)
      : frame(frame), other(other), curve_(curve) {}

  const cv::Mat& curve() const;

  const cv::Mat frame, other;

 private:
  mutable cv::Mat curve_;
};

// The chroma planes of a DarkerPair's two frames over the region (CV_8UC2, of half its size), or
// none.
struct ChromaPair {
  cv::Mat frame, other;
};

// The reference's place of a darker frame's thing, at the pixels of `area` of the region: where the
// pair's frame shows at p + shift a part of its thing that its other frame shows one more shift on,
// at p + 2 shift, or at p - shift where the reference was taken between the two darker frames
// (`reference_between`), which show the thing on either side of it. Where nothing told the order
// (none), the other frame is searched at both places, and the one where it shows more of the thing
// is held. The two frames are darker than the reference and neither is white where it is, so
// between them they tell the thing from what it uncovered where its white tells nothing: the part
// that agrees with the other frame plainly better one shift on than in place, and as closely as the
// same view of one thing does, is on the thing, and so are the gaps between such parts that agree
// as closely. The other frame is brought to the frame's tones and, by a whole-pixel shift, to its
// camera, and the thing's motion on to it is found again to the pixel about the shift. `shift` is
// the thing's motion in luma pixels, from the reference on. Where the pair's `chroma` is given, a
// part that has the luma of the ground that the other frame shows in place but plainly not its hue,
// and agrees with the other frame one shift on in hue, and in luma within a change, is on the thing
// too. Near such parts, what agrees with the other frame one shift on pixel by pixel, where the
// frame shows at p what it shows at p + shift, as a plain thing running on across the shift does,
// is on the thing as well, as far as the parts' windows fell short of its rim.
struct OtherDarkerView {
  cv::Mat thing;  // CV_8UC1 of the area's size: the part found on the thing
  // Where the two frames differ in place: the thing's motion from the reference on to the other
  // frame, over the ground that the frame shows, in luma pixels; its thing lies there, and the
  // other frame shows the ground beside it. None where the other frame shows none of the thing.
  std::optional<cv::Point> moved_to;
  // The whole-pixel shift that takes the other frame to the frame's camera: the other's pixel that
  // shows the frame's pixel p lies at p + camera.
  cv::Point camera = {};
};
OtherDarkerView thing_as_the_other_darker_frame_sees_it(const DarkerPair& frames, cv::Rect area,
                                                        cv::Point shift,
                                                        std::optional<bool> reference_between,
                                                        const ChromaPair& chroma = {});

// The share of the pixels on which a darker frame's `thing` was measured, at its place in the
// pair's frame, where the other frame, brought to the frame's tones and camera, differs from the
// frame in place. A thing that moved by itself between the reference and the frame moves on, and
// the other frame shows there what it uncovered or more of the thing, one way or another; still
// ground it shows as the frame does, wherever the reference's white let a chance motion take the
// thing.
double share_the_other_darker_frame_moved_on(const DarkerPair& frames, const MovedThing& thing);

// Whether the pair's other frame, the chain's darkest, bears out frame 1's thing. Frame 1 is
// searched against the reference alone, and where the reference clips the ground white, its white
// matches whatever bright the frame shows there: a chance motion from it onto still ground, sand
// onto sand and skin onto skin, explains the cells as well as the thing's own, which the white
// cannot show, and the frame's ground from there was pasted beside its thing. A thing that moved by
// itself that far moves on, one way or another, and the darkest frame differs from frame 1 over it
// in place; over still ground it agrees. Over a true thing, some three in ten of its pixels differ
// at the least, where flat parts of it overlap its place in the darkest frame, and over a chance
// match of still ground fewer than one in ten. A thing that stopped between the two darker frames
// is lost with it, and left to the deghosting.
// Where the darkest frame shows a thing one shift on (`shown`, thing_one_shift_on()), frame 1's
// thing must hold against it too: it keeps that thing's pace, as a thing moves on at about one pace
// between the exposures (keeps_the_chains_pace()), or the darkest frame bears it out over at least
// as many pixels as it shows of its own. The darkest frame bears out a chance motion onto still
// ground wherever the thing really is near: over sand that the reference clipped with a pale disc,
// frame 1's search took a motion askew of the disc's, onto sand beside it, which that frame bore
// out over a third as many pixels as it showed of the disc one shift on, and the frame kept half
// its disc at its own place. But the darkest frame's own thing need not keep the pace: it may have
// stopped at the reference's place, or changed its face, and its shift onto frame 1 then matched
// what it could, over fewer pixels than it bears out of frame 1's own thing.
bool borne_out_by_the_other_darker_frame(const DarkerPair& frames, const MovedThing& thing,
                                         const std::optional<MovedThing>& shown);

// Frame 1's thing where the reference's white hides it, as the chain's darkest frame shows it one
// shift on: where the pair's frame and its other frame, the darkest, brought to the frame's tones
// and camera, differ in place, the one shift that takes the other onto the frame there, and the
// part of the frame that agrees with the other after it, the frame's thing. Where the frame's thing
// is alike to the ground that the other shows at its place, they differ over the other's thing
// alone; so the shift is found the other way too, the frame onto the other there, and the way whose
// thing is the larger is held. The reference, `reference_y` of the region's size, cannot show the
// thing's motion from its place: it is taken to be that shift, where the reference came before both
// darker frames, or half of it the other way, where it came between them; the one is held over
// whose place the reference is the whiter, or, where it clips the ground around as well, over whose
// place clearly more of its white stands out of a ground that the frame shows plainly darker, and
// only where it is white over most of that place, which it would show otherwise. Where given,
// `frame_uv` is the frame's chroma, of half its size: where the frame clips a colour channel, and
// as far as the comparison's window carries it, the frames differ in tone alone and tell nothing of
// a motion. None where the frames differ nowhere else, or over too little to be a thing.
std::optional<MovedThing> thing_one_shift_on(const DarkerPair& frames, const cv::Mat& reference_y,
                                             const cv::Mat& frame_uv = {});

}  // namespace qohdr::zoom
