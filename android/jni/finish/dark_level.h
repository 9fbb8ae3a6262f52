#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// Clears a veil of haze or flare from an NV12 frame's luma, in place. The veil is taken to be an
// eighth of the darkest colour channel nearby; that level becomes black, and white stays white.
// No capture calls this; its tests do.
void dark_level_stretch(cv::Mat& nv12);

}  // namespace qohdr
