// Where the dark frame moved, the fusion takes the reference alone, whose highlights are paler and
// flatter than what the dark frame recovers around them: a pale patch in a graded sky, an outline
// where a thing passed. So the dark frame is repainted there from the reference, in its own tones,
// and trusted. Where the reference is clipped it can say only in which tone the dark frame sees
// its white, and the dark frame's still pixels nearby say in which tone it sees it there. That tone
// lies near what surrounds it, where leaving the dark frame out would let the fused highlight blow
// out to white.
#pragma once

#include <opencv2/core.hpp>

#include "deghost/burst.h"

namespace qohdr {

class SquareMeans;  // deghost/square_means.h

// What the caller of the repaint may know of the dark frame besides its mask; each empty where it
// knows nothing.
struct KnownOfTheDarkFrame {
  // Cells (image/cell_map.h) in which the frame is repainted however narrow the part of them:
  // there the alignment knows the frame to show a thing that moved, whose tones alone may not tell
  // it.
  cv::Mat untrusted_cells{};
  // Where the alignment filled the place that a thing hid from the reference (Burst::filled()), a
  // CV_8UC1 map of any size stretched over the frame, not 0 there: the frame shows a prediction
  // there, whose flaws the mask may not refuse, and is repainted in the binned pixels that the
  // place covers by half or more. The pixels beside it are the frame's own, and are left to the
  // mask.
  cv::Mat filled_place{};
  // Its darkest channel at the binned size as it was shot, where a fill or an earlier repaint has
  // taken what moved from it.
  cv::Mat shot_darkest{};
  // The binned dark frame as match_to_aligned_reference() matches it to the binned reference, where
  // the caller matched it so for the mask.
  cv::Mat matched{};
  // The binned reference's means, where the caller took them for its own judgements of it; their
  // image is the burst's binned reference.
  const SquareMeans* reference_means = nullptr;
  // Whether the repaint's fade starts whole at the edge of the moved pixels (repaint_weight()).
  bool fades_from_the_edge = false;
};

// The pixels of a map of `size` that `place` (CV_8UC1, not 0 where it lies, of any size stretched
// over the same frame) covers by half or more.
cv::Mat mostly_covered(const cv::Mat& place, cv::Size size);

// The share of the repaint (CV_8UC1, 0 to kFullWeight) at each binned pixel, from the `moved`
// ones (CV_8UC1, 0 or kMarked). The mask's verdict is hard, and where a scene's texture changed
// between the exposures, as water's does, its difference from the reference lies near the still
// limit over wide areas: the frames' noise, or a tenth of a pixel of alignment, moves the outline
// of what is repainted by a binned pixel or two. With a hard edge, that strip of the picture takes
// one frame's texture or the other's whole, and the water becomes a patchwork of blocks that
// differs from take to take. So the repaint stands whole on the moved pixels, which it must
// replace, and fades out over a few binned pixels beyond them, where the frame is still and
// either picture will do; but not where the binned `reference` (CV_8UC3) clips, where the frame's
// highlight is all the picture has of it and the repaint would flatten it. Nor does it fade out
// from the `filled` place (CV_8UC1, or empty), whose outline the alignment draws the same in every
// take: the frame's own pixels beside it stay as it shows them. Nor from what moved along the
// frame's edge, where a shaken take shows the frame's border mirrored or stretched and a steady one
// does not: that verdict is the shake's, not one that the noise flips, and a fade from it would
// carry the prediction a few greys off the frame over a band of what lies along the edge, often
// the sky, whose brightest pixels set the low-light fusion's gain.
// The fade takes the mean of a square about each pixel beyond, and so starts at the share of the
// square that the moved pixels fill: a half beside a wide region, a third or less beside a small
// patch. From a reference that shows the water's waves the step shows little, and a fade that
// started whole would take more of the frame's own waves, which the fused picture keeps. But where
// the reference is the longest exposure, its water is smooth, and each small patch of moving water
// would stay a flat block with a hard edge: `from_the_edge` widens the moved pixels by the fade's
// reach first, so that it starts whole at their edge and ends as far off. It also lets the repaint
// give way by degrees as the reference nears its white, short of the white itself, where that
// exposure's glare would meet the frame's waves at a straight seam along the clip.
cv::Mat repaint_weight(const cv::Mat& moved, const cv::Mat& filled, const cv::Mat& reference,
                       bool from_the_edge = false);

// Repairs frame 0 of `burst`, the dark frame, from frame 1, the reference, and returns `mask`, its
// dark mask at the binned size, trusting what was repainted.
cv::Mat repaint_moved_dark_frame(const Burst& burst, const cv::Mat& mask,
                                 const KnownOfTheDarkFrame& known = {});

}  // namespace qohdr
