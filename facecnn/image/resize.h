// Resizes. Sources must not be empty.
#pragma once

#include "facecnn/image/image.h"

namespace facecnn {

// The size of the same proportions whose longer side is `length`.
Size FitLongerSide(Size size, int length);

// Bilinear with positions in 8.8 fixed point. A fraction of 0 counts as 1/256, so that both weights
// fit a byte; even a resize to the same size is therefore no exact copy.
GrayImage ResizeGrayBilinear88(GrayView source, Size size);
BgrImage ResizeBgrBilinear88(BgrView source, Size size);

GrayImage ResizeGrayNearest(GrayView source, Size size);

// The means of 2 x 2 blocks, in the top left corner of a mid-gray canvas of the given size.
GrayImage HalveGray(GrayView source, Size canvas_size);
BgrImage HalveBgr(BgrView source, Size canvas_size);

// With `decimate` the even rows and columns, otherwise a copy.
GrayImage DecimateGray2(GrayView source, bool decimate);

}  // namespace facecnn
