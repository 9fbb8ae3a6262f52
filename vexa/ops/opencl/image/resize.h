#pragma once

#include "vexa/ops/common/resize_args.h"
#include "vexa/runtimes/opencl/core/opencl_kernel.h"

namespace vexa::ops::opencl::image {

// The resize programs differ only in their names and options.
class ResizeKernel {
 public:
  // `program` is "resize_bilinear", "resize_bicubic" or "resize_nearest_neighbor".
  ResizeKernel(std::string program, const BuildOptions& options, CoordinateMode mode)
      : program_(std::move(program)), options_(options), mode_(mode) {}

  // Source samples per output sample.
  struct Scales {
    float height, width;
  };

  // Sizes the output.
  VexaStatus Compute(OpContext* context, const Tensor* input, HeightWidth out_size, Scales scales,
                     Tensor* output);

 private:
  const std::string program_;
  const BuildOptions options_;
  const CoordinateMode mode_;
  OpenclKernel kernel_;
};

}  // namespace vexa::ops::opencl::image
