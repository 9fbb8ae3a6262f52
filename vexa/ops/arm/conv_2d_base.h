#pragma once

#include "vexa/ops/delegator/conv_2d.h"

namespace vexa::ops::arm {

using delegator::Conv2dComputeRecord;
using delegator::Conv2dParam;

// A convolution whose kernel knows neither borders nor partial tiles. Where it needs them, it gets
// a copy of the input with its zeros around it, and an output that is rounded up to whole tiles.
class Conv2dBase : public delegator::Conv2d {
 public:
  using Conv2d::Conv2d;

 private:
  // The block of outputs that the kernel computes in one step.
  virtual HeightWidth OutputTile(const Conv2dComputeRecord& record) const = 0;
  virtual void ComputeTiles(OpContext* context, const Conv2dComputeRecord& padded,
                            HeightWidth tile) = 0;

  void DoCompute(OpContext* context, const Conv2dComputeRecord& record) final;
};

}  // namespace vexa::ops::arm
