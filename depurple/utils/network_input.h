// A camera frame as the input of a colour network.
#pragma once

#include "depurple/utils/planes.h"

namespace QoDeBlur {

inline constexpr int kNetworkSide = 224;

// Fills `out` with kNetworkSide x kNetworkSide normalised RGB pixels, turned clockwise by 1, 2 or 3
// quarters; other values of `rotation` do not turn. A null chroma plane is taken to follow the
// luma. False, with nothing written, without `out` or luma, or for a frame below 2 x 2 or wider
// than its stride.
bool preprocess(float* out, ConstYuv420sp frame, cv::Size size, int rotation, bool is_nv21);

}  // namespace QoDeBlur
