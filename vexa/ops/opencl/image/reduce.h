#pragma once

#include <array>
#include <optional>

#include "vexa/ops/common/reduce_base.h"
#include "vexa/runtimes/opencl/core/opencl_kernel.h"

namespace vexa::ops::opencl::image {

// Reduces any set of the axes of an (N, H, W, C) image, and leaves them with extent 1: first those
// of batch, height and width, then the channels. Each pass shrinks the axes that it reduces 16
// times. Height and width together, and the channels, have kernels of their own; any other set of
// batch, height and width takes a general one.
class ReduceKernel {
 public:
  using Axes = std::array<bool, 4>;  // whether each of N, H, W and C is reduced
  static inline const std::vector<int> kPixelAxes = {1, 2};

  // Negative axes count from the end, and none means all four. Refuses any other axis, and a type
  // that means nothing.
  ReduceKernel(ReduceType reduce_type, const std::vector<int>& axis);

  // Sizes the output.
  VexaStatus Compute(OpContext* context, const Tensor* input, Tensor* output);

 private:
  // One kernel, and the axes that its passes reduce.
  struct Stage {
    explicit Stage(const Axes& reduced) : axes(reduced) {}

    const Axes axes;
    OpenclKernel kernel;
  };

  VexaStatus RunStage(OpContext* context, Stage& stage, const Tensor* input, Tensor* output);
  // `count` is the number of values that all passes of the stage together reduce to one.
  VexaStatus RunPass(OpContext* context, Stage& stage, const Tensor* input, index_t count,
                     Tensor* output);

  const ReduceType reduce_type_;
  std::optional<Stage> pixels_;    // batch, height or width, if any of them
  std::optional<Stage> channels_;  // if they are reduced
};

}  // namespace vexa::ops::opencl::image
