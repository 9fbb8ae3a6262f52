// What the resize operators share, on the CPU and on the GPU.
#pragma once

#include "vexa/core/ops/operator.h"
#include "vexa/ops/common/conv_pool_2d_util.h"

namespace vexa::ops {

// Where output index i lies in the source. Any other code acts as ASYMMETRIC.
enum class CoordinateMode : int32_t {
  ASYMMETRIC = 0,          // i * scale
  HALF_PIXEL = 1,          // pixel centres correspond
  PYTORCH_HALF_PIXEL = 2,  // the same, but a single output takes the first sample
};

enum class NearestMode : int32_t { FLOOR = 0, ROUND_PREFER_FLOOR = 1 };

// The first two values of an int32 tensor.
HeightWidth ReadSizeTensor(const Tensor& size);

// Source samples per output sample.
float ResizeScale(index_t in_size, index_t out_size, bool align_corners);

// The output size comes from the scales, else from "size", else from input 1.
class ResizeOpBase : public Operation {
 public:
  explicit ResizeOpBase(OpConstructContext* context);

 protected:
  // Refuses a size below 1.
  HeightWidth OutputImageSize(HeightWidth input_size) const;

  const bool align_corners_;
  const CoordinateMode coordinate_transformation_mode_;
  const std::vector<index_t> size_;
  const float height_scale_;  // output samples per source sample; 0 if not given
  const float width_scale_;

 private:
  virtual HeightWidth SizeFromInput() const;
};

class ResizeNearestOpBase : public ResizeOpBase {
 public:
  explicit ResizeNearestOpBase(OpConstructContext* context);

 protected:
  const NearestMode nearest_mode_;

 private:
  HeightWidth SizeFromInput() const override;
};

}  // namespace vexa::ops
