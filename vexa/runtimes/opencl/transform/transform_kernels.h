// The kernels that move a tensor between layouts on the GPU. core/opencl_util.h has the layouts.
#pragma once

#include "vexa/runtimes/opencl/core/opencl_kernel.h"

namespace vexa {

class BufferTransformKernel {
 public:
  virtual ~BufferTransformKernel() = default;

  // Gives the output the input's shape, and its values in the layout `type`. The two may have
  // different element types.
  virtual VexaStatus Compute(OpContext* context, const Tensor* input, BufferContentType type,
                             int wino_blk_size, Tensor* output) = 0;

 protected:
  OpenclKernel kernel_;
};

class BufferToImage : public BufferTransformKernel {
 public:
  VexaStatus Compute(OpContext* context, const Tensor* input, BufferContentType type,
                     int wino_blk_size, Tensor* output) override;
};

// Refuses IN_OUT_WIDTH and DW_CONV2D_FILTER.
class ImageToBuffer : public BufferTransformKernel {
 public:
  VexaStatus Compute(OpContext* context, const Tensor* input, BufferContentType type,
                     int wino_blk_size, Tensor* output) override;
};

// From buffer to buffer.
class BufferTransform : public BufferTransformKernel {
 public:
  VexaStatus Compute(OpContext* context, const Tensor* input, BufferContentType type,
                     int wino_blk_size, Tensor* output) override;
};

// Where a tensor starts in its buffer, in elements. Only a slice of the weight blob has an offset.
index_t ElementOffset(const Tensor& tensor);

}  // namespace vexa
