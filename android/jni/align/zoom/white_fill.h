// The white sky's fill of a darker frame's place where its thing hid the sky: drawn inwards from
// the sky around it, where the reference, nearly white, has one tone for all of it.
#pragma once

#include <opencv2/core.hpp>

#include "image/frame_scale.h"

namespace qohdr::zoom {

// Where the reference is white, the darkening curve has one tone for all of it, while the sky that
// the frame would show there may be graded well below that tone: a pale patch in the thing's shape,
// which the deghosting then takes for still. There the hole is filled instead from the pixels
// around it whose reference is nearly white too, drawn inwards from its edge on a grid of cells, as
// smooth as the sky that they show: the frame's own, or the reference's fill where the curve still
// tells its tones apart. The `unknown` pixels, whose content comes later, lend it nothing, nor
// does a small island of lenders among the cells drawn over in another tone than the larger
// lenders nearest it: another thing's, inside the hole. The cells along the hole's rim that stand
// in another hue than those behind them, where the thing that hid it blurred past its place, lend
// the hue of those. All but
// `chroma` are of the size of the area filled, and `chroma` of half of it; `luma` and `chroma` are
// views of the frame with the reference's fill, filled in place; `scale` is that of the frame, or
// of the zoomed region, that the area lies in. Where nothing lends near a pixel of the hole, beyond
// its edge, the reference's fill stays there; where few cells around it lend, as around clipped
// grain rather than a sky, they lend their hue alone, and their luma more as more of them lend.
//
// What lay in the hole is not known: the fill takes nothing of what the other frames show there.
// Around a sky the hole is drawn from the lenders that look like the surface that most of its edge
// shows, rather than from whichever lie nearest; and a structure that runs into it, as a tower's
// edge against the sky, runs on through it from the lenders that it meets along its direction, as
// far as they show one; met on one side alone, one that ends in view beyond them, as a fence's
// pickets, runs on about as far as it is seen there, and only its tone farther on, evenly across
// its pickets and gaps. Where `lends_no_hue` is set, if given, the reference shows another thing's
// bright highlight rather than the white: those pixels still lend their luma, but no hue.
void fill_from_the_white_around(const cv::Mat& reference, const cv::Mat& hidden,
                                const cv::Mat& unknown, cv::Mat luma, cv::Mat chroma,
                                const FrameScale& scale, const cv::Mat& lends_no_hue = {});

}  // namespace qohdr::zoom
