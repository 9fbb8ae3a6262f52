// The grid of cells around the place that a darker frame's thing hid: what the reference shows
// over each, and the frame's offsets, gains and tints there, drawn on into the place.
#pragma once

#include <opencv2/core.hpp>

#include "align/zoom/alike_cells.h"
#include "image/frame_scale.h"

namespace qohdr::zoom::hidden_fill {

// A darker frame's tones are the reference's, each primary darkened by its curve, and the frame
// drifts from them from place to place: near the reference's white the curves cannot tell how
// bright the frame is, and where the reference clips one primary before the others its chroma has
// lost a hue that the frame still shows, and stands too strong on the darker luma. So the fill's
// luma is the reference's darkened primary by primary, plus, as far as the reference has lost its
// hue, the mean by which the frame is brighter around the place; elsewhere that mean is one of the
// place's other tones and colours, and would move this one's off. Near white, the curves of the
// primaries miss a bright, partly clipped reference, and the fill takes, as far as the reference
// has lost its hue, the reference darkened by the curve of the luma plus that mean throughout.
// Its chroma, where the reference keeps its hue and clips no primary, is that of the reference
// darkened primary by primary, as its luma is. Elsewhere it is the reference's, its local hue
// scaled about grey, each channel by the gain that takes the reference's to the frame's around
// the place: wholly where it weakens the hue, and where it strengthens it, as far as the reference
// is bright enough to have lost its hue. The offsets and gains are found for each cell of a grid,
// from the pixels where the frame shows what the reference shows (`still`), and drawn on into the
// place from the cells around it.
constexpr float kOffset = 128;  // grey, about which the chroma and the luma's differences are drawn

// The cells of that grid span as much of a larger frame, so that each holds as much of the ground
// around the place and the fill is drawn on across as many of them: cells of as many pixels at
// 4000 x 3000 as at 2048 x 1536 held a quarter as much, a few of them at the edge of the trees
// beside a bright band of water each gave the mean of a few leaves' rims, and drawn on across a
// place twice as many cells wide, they laid a flat pale wedge over the band that cut the hills'
// line above it.
struct Cells {
  explicit Cells(const FrameScale& scale)
      : side(scale.length(kSide)), fewest(scale.area(kFewest)) {}
  // The grid of cells over an area of `size` luma pixels.
  cv::Size over(cv::Size size) const {
    return {(size.width + side - 1) / side, (size.height + side - 1) / side};
  }
  static constexpr int kSide = 8;     // luma pixels at 2048 x 1536
  static constexpr int kFewest = 16;  // luma pixels at 2048 x 1536
  int side;                           // luma pixels along a side of a cell
  int fewest;                         // luma pixels of a cell that give it a value of its own
};

// What the reference shows over each cell of the grid, known or not.
Looks looks_of_cells(const cv::Mat& reference, const cv::Mat& reference_uv, const Cells& cells);

// The luma, or a mask of the luma's size, of each 2x2 block's top-left pixel, at the chroma
// plane's `size`.
cv::Mat at_chroma(const cv::Mat& luma, cv::Size size);

// `kept` (CV_8UC1 or CV_8UC2) where the reference keeps its hue, and `white` as far as it has lost
// it, by `lost`, of their size, from `hue_lost_at`.
cv::Mat mixed_as_the_hue_is_lost(const cv::Mat& kept, const cv::Mat& white, const cv::Mat& lost);

// The grid that the fill's luma offsets are drawn on over, the same whichever darkening of the
// reference they are taken from: a cell has an offset of its own where enough of its pixels lend
// one (lends_an_offset()).
struct LumaCells {
  LumaCells(const cv::Mat& reference, const cv::Mat& still, const Cells& cells, const Looks& looks);
  cv::Mat unknown;    // CV_8UC1 of the grid, 255 where a cell has no offset of its own
  Looks below_white;  // by which an unknown cell is drawn from the cells alike to it
  cv::Mat nearest;    // from nearest_looks()
};

// The fill's luma: `darkened`, the reference darkened (CV_8UC1), plus the mean by which `frame_y`
// is brighter around the place, drawn on over `known`: throughout, or, given how much of its hue
// the reference has lost at each pixel (`lost`, from `hue_lost_at`), as far as it has.
cv::Mat luma_toned_as_the_frame_around(const cv::Mat& frame_y, const cv::Mat& reference,
                                       const cv::Mat& still, const cv::Mat& darkened,
                                       const Cells& cells, const LumaCells& known,
                                       const cv::Mat& lost = cv::Mat());

// The fill's chroma (CV_8UC2, half the area's size): the reference's, its local hue scaled about
// grey by the gains that take the reference's chroma to `frame_uv` around the place; `lost` is how
// much of its hue the reference has lost at each chroma pixel, from `hue_lost_at`. A cell whose
// reference is nearly grey says little of a gain, and keeps near 1: grey stays grey.
//
// A darker frame shows a weaker hue than the reference wherever the reference keeps its own, so a
// gain that takes the hue towards grey is taken whole: the reference's hue on the frame's darker
// luma filled an orange door's hidden place in squares of brighter, stronger orange. A gain that
// strengthens the hue is taken as far as the reference has lost its hue. Where the reference is
// bright its chroma is a faint hue, its noise and the tints of a primary clipped before the others,
// and a gain of the cells around would lift them all into specks of saturated colour; so a gain
// scales the local hue alone, over about a cell, the grain about it kept as it is, and takes that
// hue towards the hue that the frame shows around the place, as far as it stands clear of grey,
// but no further, nor ever across grey. The local hues are means weighted by how much hue the
// reference has lost, so that a darker thing's own beside the place is not the hue that is scaled;
// a cell where it keeps its hue throughout gives the plain mean.
cv::Mat chroma_toned_as_the_frame_around(const cv::Mat& frame_uv, const cv::Mat& reference,
                                         const cv::Mat& reference_uv, const cv::Mat& still,
                                         const cv::Mat& lost, const Cells& cells,
                                         const Looks& looks);

// The tint by which a darker frame's chroma stands off the reference's where the reference is white
// and the frame shows what it shows there (`white_still`, luma pixels): the white has lost the pale
// tint that the frame still shows of a sky or a cream wall. It is the mean over each cell of the
// grid that holds enough such pixels, drawn on into the cells around. A sky's tint changes across
// it, so the tint is known only within `reach` cells of one that measured it.
struct Tint {
  cv::Mat uv;     // CV_32FC2, of `frame_uv`'s size, in levels; all zero if no cell measured it
  cv::Mat known;  // CV_8UC1, of `frame_uv`'s size: within `reach` of a cell that measured it
};
Tint tint_under_the_white(const cv::Mat& frame_uv, const cv::Mat& reference_uv,
                          const cv::Mat& white_still, float reach, const Cells& cells);

}  // namespace qohdr::zoom::hidden_fill
