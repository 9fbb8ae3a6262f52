// The fill's tones and colours: the reference darkened to the frame's tones over the place that a
// darker frame's thing hid, and what the other darker frame shows there.
#pragma once

#include <opencv2/core.hpp>

#include "align/zoom/hidden_place.h"

namespace qohdr::zoom::hidden_fill {

// `fill` (CV_8UC2) moved towards `seen` (CV_8UC2), by `share` (CV_32FC1), all of one size, by their
// difference as a mean over a window of `across` pixels, weighted by the share: a darker frame's
// grain, brightened, stood in specks over a green leaf that the fill had drawn smooth.
cv::Mat moved_towards(const cv::Mat& fill, const cv::Mat& seen, const cv::Mat& share, int across);

// The chroma (CV_8UC2, half the size) of `bgr`, of even size: each 2x2 block's of its mean.
cv::Mat chroma_of(const cv::Mat& bgr);

// The reference over the area, darkened to the frame's tones, and what the other darker frame
// shows there.
struct Fill {
  cv::Mat luma;    // CV_8UC1 of the area's size
  cv::Mat chroma;  // CV_8UC2 of half that
  // The other darker frame's luma in the frame's tones, and where it shows its own thing; or empty.
  cv::Mat others_luma, others_thing;
  // Its chroma in the frame's tones (CV_8UC2 of the chroma's size), and how far the fill takes it
  // where the reference clips a primary and holds another (CV_32FC1 of that size); or empty.
  cv::Mat others_chroma, others_colour_share;
  // How far the luma and chroma come from the still ground of the reference's colour, where the
  // reference clips a primary and holds another (CV_32FC1 of the luma's size); or empty.
  cv::Mat from_the_ground;
};

// The reference over the area darkened to the frame's tones, by the curves fitted where the frame
// shows what the reference shows (`still`), and toned as the frame around shows it.
Fill reference_in_the_frames_tones(const Place& place, const cv::Mat& still);

// `fill`'s chroma moved towards the other darker frame's colours (Fill::others_chroma), as far as
// Fill::others_colour_share gives, and nowhere that the other frame shows its own thing
// (Fill::others_thing): its take of the frame's thing too, which only the frame's own view of it
// tells once the outline is kept. Taken before that was told, a pale disc of the other frame's
// own over a nearly white wood lent the wood's fill its grey and lilac in blotches.
void take_the_others_colours(const Place& place, Fill& fill);

}  // namespace qohdr::zoom::hidden_fill
