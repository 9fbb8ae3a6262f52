#pragma once

#include <array>

#include "vexa/ops/common/resize_args.h"

namespace vexa::ops {

// Source positions are rounded to this fraction of a sample.
constexpr int kCubicTableSize = 1024;

// The source samples of one output row or column.
struct CubicTaps {
  std::array<index_t, 4> index;
  std::array<float, 4> weight;
};

// Under HALF_PIXEL the cubic has the parameter -0.5, and taps outside the image are left out.
// Otherwise it has -0.75, and they repeat the edge.
CubicTaps BuildCubicTaps(CoordinateMode mode, index_t position, index_t out_size, index_t in_size,
                         float scale);

// The output size comes from "size", else from input 1.
class ResizeBicubicOpBase : public Operation {
 public:
  explicit ResizeBicubicOpBase(OpConstructContext* context);

 protected:
  // Refuses a size below 1.
  HeightWidth OutputImageSize() const;

  const bool align_corners_;
  const CoordinateMode coordinate_transformation_mode_;
  const std::vector<index_t> size_;
};

}  // namespace vexa::ops
