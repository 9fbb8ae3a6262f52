/*
 * Convolves with a 3x3 filter by Winograd's method in three launches: the input becomes tiles of
 * transformed values, these are multiplied by the filter, and the products are transformed back
 * into the output. Two scratch images of positions, channels and tiles link the steps. The filter
 * goes into the multiplication as it is, so it must arrive already transformed for the same block
 * size. IsWinogradApplicable tells beforehand whether the images fit, and with which block size.
 */
#include "vexa/ops/opencl/image/winograd_conv2d.h"

#include "vexa/ops/opencl/image/work_groups.h"

namespace vexa::ops::opencl::image {
namespace {

// Partial blocks at the edges count as whole ones: a 10x7 output in blocks of 4 takes 3 by 2.
HeightWidth BlocksOf(const Nhwc& out, int block_size) {
  return {RoundUpDiv(out.height, block_size), RoundUpDiv(out.width, block_size)};
}

// A 3x3 filter needs 2 more input values than outputs along each side, so blocks of 2 have 16
// positions and blocks of 4 have 36.
index_t TilePositions(int block_size) { return (block_size + 2) * (block_size + 2); }

}  // namespace

bool IsWinogradApplicable(HeightWidth max_image_size, const Shape& filter_shape,
                          const Shape& output_shape, const WindowArgs& window,
                          int* wino_block_size) {
  if (KernelSize(filter_shape) != HeightWidth{3, 3} || window.strides != HeightWidth{1, 1} ||
      window.is_dilated()) {
    return false;
  }
  const Nhwc out(output_shape);
  // One test covers both the transformed input and the products, so the larger channel count
  // decides.
  const index_t most_channels = std::max(filter_shape[0], filter_shape[1]);
  // Tiles run along the image's width, and positions times channels along its height. Going from
  // blocks of 4 to blocks of 2 makes about four times as many tiles but cuts the positions from 36
  // to 16, so either size may fit where the other does not.
  const auto fits = [&](int block_size) {
    return out.batch * BlocksOf(out, block_size).area() < max_image_size.width &&
           TilePositions(block_size) * most_channels < max_image_size.height;
  };
  // Unless 4 was asked for and fits, the caller's value becomes 2, even when 2 does not fit
  // either. The early return above leaves it alone.
  if (*wino_block_size == 4 && fits(4)) return true;
  *wino_block_size = 2;
  return fits(2);
}

WinogradConv2dKernel::WinogradConv2dKernel(int block_size) : block_size_(block_size) {
  VEXA_REQUIRE(block_size == 2 || block_size == 4, "vexa only supports 4x4 and 2x2 gpu winograd.");
}

VexaStatus WinogradConv2dKernel::Compute(OpContext* context, const ConvOperands& conv,
                                         const WindowArgs& window) {
  const auto [output_shape, padding] = ConvGeometry(conv, window);
  VEXA_RETURN_IF_ERROR(conv.ResizeOutput(output_shape));
  // The output is sized by now, and without elements there would be no tiles to make scratch
  // images for.
  if (conv.output->size() == 0) return VEXA_SUCCESS;

  const Nhwc out(output_shape);
  const HeightWidth blocks = BlocksOf(out, block_size_);
  // In float whatever the tensors' type, as the filter is: a half here would round the transformed
  // values, which are many times larger than the output they add up to.
  const auto new_matrices = [&](index_t channels) {
    // A single 224x224 output with 64 channels in blocks of 4 gives 36 x 64 x 3136.
    return NewScratchTensor(context, DT_FLOAT, GPU_IMAGE,
                            {TilePositions(block_size_), channels, out.batch * blocks.area()},
                            IN_OUT_HEIGHT);
  };
  const auto transformed_input = new_matrices(conv.input->dim(3));
  const auto mm_output = new_matrices(out.channels);
  VEXA_RETURN_IF_ERROR(
      WinogradInputTransform(context, conv.input, padding, blocks, transformed_input.get()));
  VEXA_RETURN_IF_ERROR(Multiply(context, conv.filter, transformed_input.get(), mm_output.get()));
  return WinogradOutputTransform(context, mm_output.get(), blocks, conv);
}

VexaStatus WinogradConv2dKernel::WinogradInputTransform(OpContext* context, const Tensor* input,
                                                        HeightWidth padding, HeightWidth blocks,
                                                        Tensor* transformed_input) {
  VEXA_RETURN_IF_ERROR(input_transform_.Build(
      context, "winograd_transform", KernelName("winograd_transform"), BuildOptions(DT_FLOAT)));
  const Nhwc in(input->shape());
  // This count spans the whole batch, while the area of the blocks passed below is that of one
  // batch entry.
  const index_t tiles = transformed_input->dim(2);
  return input_transform_.Run(
      context,
      {{tiles, in.channel_blocks()},
       WidestLocalWS(LimitsOf(input_transform_), 8),
       Concat("winograd_transform_kernel", transformed_input->dim(0), in.channels, tiles)},
      input, transformed_input, in.height, in.width, in.channels, blocks.area(), blocks.width,
      padding.height / 2, padding.width / 2);
}

VexaStatus WinogradConv2dKernel::Multiply(OpContext* context, const Tensor* filter,
                                          const Tensor* transformed_input, Tensor* mm_output) {
  VEXA_RETURN_IF_ERROR(matmul_.Build(context, "matmul", "matmul", BuildOptions(DT_FLOAT)));
  const index_t positions = mm_output->dim(0), channels = mm_output->dim(1);
  const index_t tiles = mm_output->dim(2);
  // Each work item covers four tiles and four channels at one position: 3136 tiles, 64 channels
  // and 36 positions make a grid of 784 by 576.
  return matmul_.Run(context,
                     {{RoundUpDiv4(tiles), RoundUpDiv4(channels) * positions},
                      WidestLocalWS(LimitsOf(matmul_), 64),
                      Concat("matmul_opencl_kernel", positions, channels, tiles)},
                     filter, transformed_input, mm_output, channels, tiles,
                     transformed_input->dim(1));
}

VexaStatus WinogradConv2dKernel::WinogradOutputTransform(OpContext* context,
                                                         const Tensor* mm_output,
                                                         HeightWidth blocks,
                                                         const ConvOperands& conv) {
  // Unlike the two steps before, this one is built with the operands' own options, as it writes
  // the caller's output and applies the bias and the activation.
  VEXA_RETURN_IF_ERROR(output_transform_.Build(context, "winograd_transform",
                                               KernelName("winograd_inverse_transform"),
                                               conv.ImageOptions()));
  const Nhwc out(conv.output->shape());
  const index_t tiles = mm_output->dim(2);
  return output_transform_.Run(context,
                               {{tiles, out.channel_blocks()},
                                WidestLocalWS(LimitsOf(output_transform_), 8),
                                Concat(ShapeKey("winograd_inverse_transform_kernel", out), tiles)},
                               mm_output, conv.bias, conv.output, out.height, out.width,
                               blocks.area(), blocks.width, conv.activation.limit,
                               conv.activation.coefficient);
}

// The block size selects the kernel, as in winograd_transform_4x4, so the input and output
// transforms always agree on it.
std::string WinogradConv2dKernel::KernelName(const char* stem) const {
  return MakeString(stem, "_", block_size_, "x", block_size_);
}

}  // namespace vexa::ops::opencl::image
