// Position-sensitive pooling: a region is cut into bins, and each bin is averaged over a map of its
// own.
#pragma once

#include <vector>

#include "facecnn/layers/blob.h"

namespace facecnn {

// Inclusive corners in pixels of the network's input.
struct FloatBox {
  float x1, y1, x2, y2;
};

// An output of the network as real values.
struct FloatBlob {
  FixedBlobShape shape;
  std::vector<float> values;
};

struct PsRoiPooling {
  int outputs;
  int bins;             // on each side of the region
  float spatial_scale;  // map cells for each input pixel
};

// The value of each output, bin row and bin column, in that order, which is also the order of the
// maps' channels. A bin sums bilinear samples one cell apart and divides by its area.
std::vector<float> PsRoiPoolBilinear(const FloatBlob& maps, const FloatBox& region,
                                     const PsRoiPooling& pooling);

}  // namespace facecnn
