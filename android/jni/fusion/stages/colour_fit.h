// A strong colour that the reference clips in one channel, a red coat or a parrot's wing, takes its
// colour from the darker frames (the chroma merge's stand-in), but its luma stays at the
// reference's, where that colour cannot fit under white: its brightest channel, which would need to
// pass 255, clips over the whole area and the colour comes out blown, flat and pale. Such an area
// is lowered, luma and chroma together, by a gain that varies slowly over the picture, so that the
// colour fits and the channel keeps the shading that the darker frames hold. What fits already
// stays as it is.
#pragma once

#include <opencv2/core.hpp>

#include "gpu/cl_image.h"

namespace qohdr {

// The gain, from 0 to 1, at the size of `uv` (CV_8UC2, full-range BT.601 chroma about 128, one pair
// for each 2x2 block of the luma) for `luma` (CV_32FC1 at the size of `uv`, grey levels). It is 1
// wherever no pixel near it has a channel past white, and on greys and whites; over a colour it is
// smooth.
cv::Mat colour_fit_gain(const cv::Mat& luma, const cv::Mat& uv);

// Lowers `luma` (half-float or 8-bit, of even sides) and scales `chroma` (CV_8UC2, half its size)
// about 128 by colour_fit_gain(), so that each colour keeps its hue and its share of the luma.
void fit_colours_under_white(ClImage& luma, ClImage& chroma);

}  // namespace qohdr
