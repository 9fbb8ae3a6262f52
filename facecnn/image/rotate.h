#pragma once

#include "facecnn/image/image.h"

namespace facecnn {

// An orientation is a number of clockwise quarter turns. This is the same turn as 0 to 3.
constexpr int QuarterTurns(int orientation) { return orientation & 3; }

GrayImage RotateGray(GrayView source, int orientation);
BgrImage RotateBgr(BgrView source, int orientation);

}  // namespace facecnn
