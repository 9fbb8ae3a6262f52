// A 3 x 3 convolution by Winograd's minimal filtering. The output is made in square blocks, each
// from a tile of the input that is two pixels larger. Transformed, a tile and a filter meet in one
// product per position, so that the channels are combined by one matrix product per position.
#pragma once

#include "vexa/ops/opencl/conv_kernel.h"

namespace vexa::ops::opencl::image {

// Whether the method suits the convolution, and its intermediate images fit the device. A block
// size of 4 that does not fit is lowered to 2.
bool IsWinogradApplicable(HeightWidth max_image_size, const Shape& filter_shape,
                          const Shape& output_shape, const WindowArgs& window,
                          int* wino_block_size);

// The filter is a WINOGRAD_FILTER of the same block size.
class WinogradConv2dKernel : public ConvKernel {
 public:
  explicit WinogradConv2dKernel(int block_size);

  VexaStatus Compute(OpContext* context, const ConvOperands& conv,
                     const WindowArgs& window) override;

 private:
  // `blocks` counts those of one batch entry.
  VexaStatus WinogradInputTransform(OpContext* context, const Tensor* input, HeightWidth padding,
                                    HeightWidth blocks, Tensor* transformed_input);
  VexaStatus Multiply(OpContext* context, const Tensor* filter, const Tensor* transformed_input,
                      Tensor* mm_output);
  VexaStatus WinogradOutputTransform(OpContext* context, const Tensor* mm_output,
                                     HeightWidth blocks, const ConvOperands& conv);

  // With the block size, as in "winograd_transform_2x2".
  std::string KernelName(const char* stem) const;

  const int block_size_;
  OpenclKernel input_transform_, matmul_, output_transform_;
};

}  // namespace vexa::ops::opencl::image
