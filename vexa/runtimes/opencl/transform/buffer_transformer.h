// Converts tensors between host memory, GPU buffers and images.
#pragma once

#include <memory>

#include "vexa/runtimes/opencl/transform/transform_kernels.h"

namespace vexa {

class OpenCLBufferTransformer {
 public:
  OpenCLBufferTransformer(MemoryType in_mem_type, MemoryType out_mem_type);

  // Resizes the output and fills it in the layout `type`. An output on the host is complete on
  // return. The context's runtime must be the OpenCL one.
  VexaStatus Transform(OpContext* context, const Tensor* input, BufferContentType type,
                       int wino_blk_size, Tensor* output);

 private:
  // Into GPU memory and into host memory. The host's side passes through a scratch buffer.
  VexaStatus Upload(OpContext* context, const Tensor* input, BufferContentType type,
                    int wino_blk_size, Tensor* output);
  VexaStatus Download(OpContext* context, const Tensor* input, BufferContentType type,
                      int wino_blk_size, Tensor* output);

  std::unique_ptr<BufferTransformKernel> kernel_;
};

// For an operator's constructor: converts the weight that is its input `input_idx`, and points that
// input at the converted copy. Operators that want a weight in the same layout share the copy.
VexaStatus TransformFilter(OpConstructContext* context, int input_idx,
                           BufferContentType buffer_type, MemoryType mem_type,
                           int wino_blk_size = 0);

}  // namespace vexa
