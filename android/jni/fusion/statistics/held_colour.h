// A strongly coloured area, a red door, that the reference clips in its brightest channel while
// its luma stays below white, and that the middle frame holds, takes the middle frame's colour at
// the fused luma, its chroma following the luma. A lift that brings such an area back to the
// reference's brightness carries that colour's brightest channel past white again, and the area
// comes out as flat in it as the reference showed it.
#pragma once

#include <functional>
#include <opencv2/core.hpp>

#include "fusion/statistics/thumbnails.h"

namespace qohdr {

// The frames that show where a colour is held, the reference and the middle frame, at the size of
// their thumbnails' luma: that luma and its brightest channel (brightest_channel()), found once for
// every lift of a capture that holds a colour. A caller that holds no colour leaves them empty.
struct HeldColourFrames {
  struct Frame {
    cv::Mat_<uchar> luma, peak;
  };

  HeldColourFrames() = default;
  HeldColourFrames(const FrameThumbnail& reference_frame, const FrameThumbnail& middle_frame);

  bool empty() const { return reference.luma.empty(); }

  Frame reference, middle;
};

// The share, from 0 to 1, of a lift that such an area keeps, where it makes up much of the pixels
// of `measured` (a mask at the size of the frames' luma) that the lift was measured on:
// `lifted(level, share)` gives the level `level` of `fused8`, the fused luma at that size, after
// that share of the lift. The share is the largest that carries no more than a tenth of the area's
// pixels past 240 in their brightest channel, eased in as such colours make up from a fifth to a
// half of `measured`; it is 1 where they make up less, or where the whole lift carries no more
// than a tenth past 240. A white that the reference clips in every channel is left alone.
float lift_kept_for_held_colour(const HeldColourFrames& frames, const cv::Mat& measured,
                                const cv::Mat& fused8,
                                const std::function<float(float level, float share)>& lifted);

}  // namespace qohdr
