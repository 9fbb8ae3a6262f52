// The cut-out of a thing that moved far: where the frame warped after the thing agrees with the
// reference plainly better than the frame warped after the camera, the first replaces the second,
// within an area around where the thing was found.
#pragma once

#include <opencv2/core.hpp>

#include "align/yuv_planes.h"
#include "align/zoom/far_mover.h"
#include "align/zoom/image_steps.h"
#include "align/zoom/target.h"

namespace qohdr::zoom {

// Where the cut-out looks for the thing: around where it was found, in luma pixels of the region,
// with even corners and sides, so that the chroma covers it whole. A darker frame's place where the
// frame shows the thing is filled too (fill_what_the_thing_hid), so its area takes that in, with a
// wider margin: what the thing was found on may stop short of its edge, where it agrees with what
// it covers, and the place must be covered whole. Where the `reference`, of the region's size,
// shows a white thing where the thing came from, what it was found on may lie where the frame shows
// it, and the area takes the reference's place in. Where the burst's other darker frame told the
// thing, it told only the part that lies over its own take of it, and the area takes in the rest.
// Empty where none of it is left.
cv::Rect cut_out_area(const MovedThing& thing, cv::Size image, bool darker,
                      const cv::Mat& reference);

// The part of the region that the warp after the thing draws: `area` and a margin around it, on
// the flow's grid of tiles and within the region. A pixel takes its motion from the nodes on either
// side of it, so a warp of the part by the nodes from its first tile on draws the area as a warp of
// the whole region would, to the byte: only pixels near the part's sides miss a node beyond them.
cv::Rect followed_part(cv::Rect area, cv::Size region);

// The nodes of a level-1 flow over `part`, which starts on a tile, with two more beyond its far
// sides where the flow has them.
Flow nodes_over(const Flow& flow, cv::Rect part);

// The two warps of a region that the cut-out chooses between. Like YuvPlanes, headers: the cut-out
// writes into the pixels of `aligned`.
struct TwoWarps {
  YuvPlanes aligned;   // the region warped after the camera
  YuvPlanes followed;  // the part of the region from `origin` on, warped after the thing
  cv::Point origin;    // in luma pixels of the region
};

// Where the frame warped after the thing agrees with the target plainly better than the frame
// warped after the camera, the first replaces the second: the outline is the one that the two
// warps draw themselves, pixel by pixel, and not the cells'. `warps.followed` covers `area`. A
// darker frame whose target's chroma `target.uv` holds has the place that its thing hides filled
// from the target: the reference, or, where `onto_neighbour`, the brighter neighbour that the
// frame was aligned onto, whose own cut-out already lies in its white.
// `other_darker`, where given, is the burst's other darker frame over the region, as it came: its
// luma tells where the frame shows its thing where the reference is white, and its colours what
// the thing hid where the reference clips a primary.
// Returns, in a darker frame, the place within `area` that the fill predicted from the target
// (CV_8UC1 of the area's size): the frame does not show it; else, or where nothing was cut, empty.
cv::Mat cut_out_the_thing(const TwoWarps& warps, const Target& target, const MovedThing& thing,
                          cv::Rect area, bool onto_neighbour = false,
                          const YuvPlanes& other_darker = {});

// The thing chosen, `thing`, with the other `regions` of what agrees better after it that are
// parts of it too. A flat stripe across a thing that moved along it by less than its own size may
// agree with what covers it in the frame after the camera, the thing's own stripe, and with where
// its match lies: the frame did not change there, and what agrees better after the thing falls
// apart into the parts on either side of the stripe, as the search for the thing found them
// (where_shown). The lesser part is no chance match where, of its pixels that the thing's motion
// could be measured on, `measurable`, most lie on `measured`, the pixels that it was measured on
// within where the reference shows it; both not at the frame's own thing, the thing moved by the
// `shift`, nor where the target is clipped, whose white agrees with anything bright. A part of the
// thing whose tones are like those of the ground that the frame shows there did not change, and
// nothing was measured on it, as along a dark disc's flat top over dark hair: counted against the
// part, such pixels would let the scene's scale decide whether a strip along the rim joins, and a
// strip left out keeps the frame's own thing at its old place there. Nor is a part judged on a
// handful of pixels: a quarter of it, at least, could be measured on, so that a patch on a few of
// whose pixels the frame changed does not join by chance.
// Where `measurable` is empty, nothing tells where the frame changed, and most of the part lies on
// `measured`. Nor is it a chance match where, moved with the thing, it agrees with the
// target about as well as the thing does, by the median of the mean differences `after_thing`,
// which the rims that the window blurs hardly move. A region that matched by chance, on pixels the
// motion was measured on by chance too, agrees better after the thing than after the camera, yet
// by one and a half to four times as many levels as the thing does: it stays out, or it would draw
// a patch from a shift away where the warp after the camera serves the picture better. A part that
// joins does so wholly, and the notches close the stripe between them.
cv::Mat with_its_other_parts(const cv::Mat& thing, const std::vector<Region>& regions,
                             const cv::Mat& measured, const cv::Mat& measurable,
                             const cv::Mat& clipped, cv::Point shift, const cv::Mat1f& after_thing);

// Of `regions`, what agrees better after the thing, those apart from `thing`, the region chosen,
// that `outline`, the thing's outline once grown, reaches across a ring 13 pixels wide, that
// lie mostly on `measured_unclipped`, the pixels that the motion was measured on out of the
// target's white, and over which the frame after the thing differs
// from the target, by the median of the mean differences `after_thing`, about as little as it does
// over the outline; joined, a CV_8UC1 mask of the outline's size. Where a thing overlaps its old
// place, a flat ring just inside its rim agrees after both warps alike and parts a thin arc along
// the rim from the thing, on the frame's own thing where the thing's other parts may not lie; this
// brings it back. A region that holds the thing is the one that it was chosen from, and what the
// choice left of it there, the frame's own thing at its old place, stays out.
cv::Mat rim_parts_reached(const cv::Mat& outline, const cv::Mat& thing,
                          const std::vector<Region>& regions, const cv::Mat& measured_unclipped,
                          const cv::Mat1f& after_thing);

// The cells (image/cell_map.h) of a frame of `frame` size where, aligned, it still shows its thing
// at its own place: `cut`, the pixels of `area` that the cut-out replaced, moved by the thing's
// `motion` in pixels, and not where the cut-out replaced them, unless `white` (CV_8UC1 over `area`,
// not 0 where the reference clips, or empty) marks them there: the cut-out's ground over the
// thing's own place, which the deghosting cannot judge against a white reference. The deghosting
// finds a moved part of the dark frame by its tones, and repaints only what a large square fits
// into, so as to leave the dark frame's own highlights where water or leaves moved a little. Where
// the frame's thing lay, that misses the horns of the crescent that a thing leaves which moved
// about as far as it is wide, and parts of a thing whose tones are like those of what it covers,
// which would stand in the fused picture; these cells have the deghosting repaint them all the
// same.
cv::Mat cells_where_the_thing_lay(const cv::Mat& cut, const cv::Mat& white, cv::Rect area,
                                  cv::Point2f motion, cv::Size frame);

}  // namespace qohdr::zoom
