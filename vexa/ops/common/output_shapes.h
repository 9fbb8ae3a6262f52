// The output shapes of the reshapes, "Crop" and "ExtractImagePatches", which their CPU and GPU
// classes share.
#pragma once

#include "vexa/ops/common/conv_pool_2d_base.h"

namespace vexa::ops {

// "Reshape": an entry of 0 copies the input's extent, and one entry of -1 takes what is left.
Shape ReshapedShape(const Tensor& input, const Shape& requested);

// "NonlocalReshape": axes 0 and 1 of the input, then axes 2 and 3 of the reference.
Shape NonlocalShape(const Tensor& input, const Tensor& reference);

// "Crop": the reference's extent where the offset is not negative, and the input's elsewhere.
Shape CroppedShape(const Tensor& input, const Tensor& reference, const Shape& offsets);

class ExtractImagePatchesOpBase : public ConvPool2dOpBase {
 public:
  explicit ExtractImagePatchesOpBase(OpConstructContext* context)
      : ConvPool2dOpBase(context),
        kernel_size_(ToHeightWidth(GetRepeatedArgs<int>("kernels"), "kernels")) {}

 protected:
  // The output's channels count by (patch row, patch column, input channel).
  WindowGeometry Geometry(const Tensor& input, DataFormat format) const;

  const HeightWidth kernel_size_;
};

}  // namespace vexa::ops
