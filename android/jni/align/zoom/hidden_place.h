// The place that a darker frame's thing hid, as the steps of its fill read it: the cut-out's area,
// the outline that it keeps there, and the place hidden beside it.
#pragma once

#include <opencv2/core.hpp>

#include "align/yuv_planes.h"
#include "align/zoom/fill_cells.h"
#include "align/zoom/hidden_fill.h"
#include "align/zoom/target.h"
#include "image/frame_scale.h"

namespace qohdr::zoom::hidden_fill {

constexpr float kColoured = 0.5f;  // of the reference's hue kept, where it shows a coloured thing

// Where `bgr` (CV_8UC3) clips a primary, at the level from which the darkening takes it as clipped:
// a CV_8UC1 mask.
cv::Mat clips_a_primary(const cv::Mat& bgr);

// The larger of the two channels' absolute values of CV_8UC2 or CV_32FC2 `uv`.
cv::Mat larger_channel(const cv::Mat& uv);

// Where `lent` (CV_8UC2) holds a hue that `frame_uv` (CV_8UC2, of its size) shows at `fewest` or
// more of the pixels of `over` (CV_8UC1), within a few levels in either channel: a CV_8UC1 mask.
cv::Mat hue_shown_over(const cv::Mat& frame_uv, const cv::Mat& lent, const cv::Mat& over,
                       double fewest);

// A darker frame and its reference over the area of the cut-out, in primaries (CV_8UC3).
struct InPrimaries {
  cv::Mat frame;
  cv::Mat reference;
};

// The fill's sizes, in pixels across at 2048 x 1536 where they scale with the frame.
constexpr int kFewestStill = 4096;  // still pixels that fit the primaries' curves
constexpr int kGrainWindow = 5;     // chroma pixels across the mean of a lent hue

// The cut-out's area of a darker frame whose thing hid a place there, as the steps of its fill read
// it: the frame and its target over the area, and what the cut-out found there.
struct Place {
  Place(const YuvPlanes& aligned, const Target& target, const Outline& found, cv::Rect area,
        cv::Point shift);
  const YuvPlanes& aligned;  // the frame warped after the camera, whole
  const Target& target;      // whole
  const Outline& found;      // what the cut-out found over the area
  cv::Rect area;
  cv::Point shift;        // the thing's motion, in luma pixels
  cv::Rect chroma;        // the area in the chroma plane
  YuvPlanes frame;        // views of the frame over the area, which the fill is written into
  cv::Mat reference;      // the target's luma over the area
  cv::Mat reference_uv;   // and its chroma
  InPrimaries primaries;  // both over the area
  FrameScale scale;       // of the frame
  Cells cells;            // of the fill's grid
  int edge;               // pixels across the ellipse of the thing's edge
  cv::Mat shows;          // where the frame shows at p what the reference shows at p - shift
  cv::Mat keeps_tones;    // where the reference keeps its tones, below the clip
  cv::Mat coloured;       // where the reference keeps its hue (kColoured), however near white
  // The other darker frame over the area, matched_to_the_frame(); or empty.
  cv::Mat others_matched;
};

// The regions of a CV_8UC1 mask that hold a square `side` pixels across whole, with all their
// pixels.
cv::Mat regions_holding_a_square(const cv::Mat& mask, int side);

// The outline, trimmed: a part where the frame shows the thing is kept only where a witness tells
// that the frame changed where that part comes from, or where the rest encloses it or it closes a
// notch; its rim is narrowed where neither warp has what the reference shows; and it ends at the
// thing's edge that the reference shows where its rim beyond lies on the ground of the white.
cv::Mat outline_kept(const Place& place);

// The place that the thing hid, beside what the outline keeps, and what lies about it.
struct Hidden {
  cv::Mat mask;       // the place
  cv::Mat old_place;  // where the kept thing lay, moved by the shift
  cv::Mat still;      // where the frame shows what the reference shows
  // Beyond the place, where the reference clips, the pale rim of the thing that the place falls
  // short of, reached from it: filled from about it once the place is filled.
  cv::Mat pale_rim;
};

// The frame's thing hides what the reference shows over a solid place, about as wide as the
// thing moved. Where the outline, moved by the shift, reaches past the thing that it keeps, as
// where it grew over the reference's white onto the frame's own thing at its old place, the
// frame shows what that white lost, and differs from it only along its own edges and rims:
// widened, they took the frame's lettering and the edge of a wing into the fill, which drew the
// white over them. So what differs is the place where the thing kept, moved by the shift, lies,
// and beyond it only in regions that hold a square whole, their thin horns with them; the square
// is no wider than half the thing's motion. The place is widened to take in the thing's edge and
// to close the gaps between the parts that differ, where the frame's thing chances to agree with
// what the reference shows: gaps of the thing's texture, as wide a share of it in a frame of any
// size, and so more pixels of a larger one. Widened by as many pixels in a frame of 4000 x 3000,
// the place left specks of the frame's pale thing in those gaps where the reference clips, and
// more of it along its old rim. Where the reference clips, the place is not widened so, and the
// thing's pale rim that it falls short of is told apart (Hidden::pale_rim).
Hidden place_the_thing_hid(const Place& place, const cv::Mat& kept);

}  // namespace qohdr::zoom::hidden_fill
