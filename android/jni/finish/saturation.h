// A modest boost of 8-bit chroma: it is scaled about 128, but moves by at most 8 levels.
// No capture calls what this file declares; its tests do.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// One plane. `gain` is limited to 1..1.4, also for the caller.
void boost_chroma_plane(const cv::Mat& plane, cv::Mat& dst, float& gain);

// With a gain of 1.1.
// No capture calls this; its tests do.
void boost_chroma_plane_fixed(const cv::Mat& plane, cv::Mat& dst);

// A CV_8UC2 plane. V gains 0.1 less than U, which spares the reds of skin.
// No capture calls this; its tests do.
void boost_uv_saturation(const cv::Mat& uv, cv::Mat& dst, float& gain);

// The size of the chroma planes that go with a luma.
inline cv::Size half_size(cv::Size luma) { return luma / 2; }

}  // namespace qohdr
