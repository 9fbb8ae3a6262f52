// Statistics and filters of pixel levels.
#pragma once

#include <array>

#include "facecnn/image/image.h"

namespace facecnn {

struct MeanAndDeviation {
  float mean, deviation;
};

// Each is the average over the three channels of that channel's value.
MeanAndDeviation MeanStdBgr(BgrView image);

// Spreads the levels over 0 to 255 by their cumulative counts. A constant image stays as it is.
GrayImage EqualizeHistGray(GrayView image);

// A weight of 64ths, in the first of eight bytes.
using TapWeight = std::array<uint8_t, 8>;

// Each pixel becomes the sum of `taps` pixels from it downwards times weights[entry], wrapped to 16
// bits, over 64. The last `taps` rows and the last `entry` columns are left black.
GrayImage VerticalTapSum8(GrayView image, std::span<const TapWeight> weights, int entry, int taps);

}  // namespace facecnn
