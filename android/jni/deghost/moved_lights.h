// A light that moved between the exposures, which only the reference shows where it stands there.
#pragma once

#include <opencv2/core.hpp>

#include "deghost/gpu_frame.h"

namespace qohdr {

// The pixels of the white regions of the reference of which the dark frame shows no pixel still,
// where the dark frame as shot clips, where the reference is not white, at least half as many: a
// light that even the dark frame clips, which moved, and which only the reference shows where it
// stands there. A white region joined to still white pixels is a sky or a window that a thing
// crossed. `moved` marks what moved (CV_8UC1), `mask` is the dark mask (255 trusts the dark
// frame), and `shot_darkest` and `reference_darkest` are the frames' darkest channels, all at the
// binned size. Empty where there is no such light.
cv::Mat lights_only_the_reference_shows(const cv::Mat& moved, const cv::Mat& mask,
                                        const cv::Mat& shot_darkest,
                                        const cv::Mat& reference_darkest);

// `frame` takes the reference's own pixels (`reference_nv12`, binned or at full size) in the
// `lights` (CV_8UC1, binned or at full size), both stretched to its size. The host copy serves,
// where the repaints of two frames run side by side.
void show_as_the_reference(const GpuFrame& frame, const cv::Mat& reference_nv12,
                           const cv::Mat& lights);

// Where the dark frame shows what stood behind such a light, which no part of it shows, the fusion
// takes that and the light comes out grey. So `dark_frame` shows the lights as `reference_frame`
// does, as white as a light that the dark frame clips where it stood; `dark` and `reference` are
// the frames binned as shot, `moved` and `mask` as above. Returns the lights at the binned size,
// empty where there are none.
cv::Mat show_moved_lights_as_the_reference(const GpuFrame& dark_frame,
                                           const GpuFrame& reference_frame, const BinnedFrame& dark,
                                           const BinnedFrame& reference, const cv::Mat& moved,
                                           const cv::Mat& mask);

}  // namespace qohdr
