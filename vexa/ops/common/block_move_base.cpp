/*
 * Reads and checks the arguments of the block-moving operators and computes their output shapes in
 * either image layout. The constructors refuse unusable block sizes and margins, so the shape
 * methods can divide by the blocks. Each shape method also refuses inputs that do not split
 * evenly, which the loops that move the elements rely on.
 */
#include "vexa/ops/common/block_move_base.h"

namespace vexa::ops {

DepthSpaceOpBase::DepthSpaceOpBase(OpConstructContext* context)
    : Operation(context),
      block_size_(GetOptionalArg("block_size", 1)),
      depth_varies_fastest_(GetOptionalArg<std::string>("mode", "DCR") == "DCR") {
  VEXA_REQUIRE(block_size_ > 0, block_size_);
}

Shape DepthSpaceOpBase::DepthToSpaceShape(const Tensor& input, DataFormat format) const {
  VEXA_REQUIRE(input.dim_size() == 4, "input dim should be 4");
  const index_t input_depth = ChannelCount(input.shape(), format);
  // With block size 2, 12 channels of 5x5 pixels become 3 channels of 10x10, while 10 channels are
  // refused.
  VEXA_REQUIRE(input_depth % (block_size_ * block_size_) == 0,
               "input depth should be dividable by block_size * block_size", input_depth);
  const auto [height, width] = ImageSize(input.shape(), format);
  return MakeImageShape(input.dim(0), input_depth / (block_size_ * block_size_),
                        {height * block_size_, width * block_size_}, format);
}

Shape DepthSpaceOpBase::SpaceToDepthShape(const Tensor& input, DataFormat format) const {
  VEXA_REQUIRE(input.dim_size() == 4, "input dim should be 4");
  const auto [height, width] = ImageSize(input.shape(), format);
  VEXA_REQUIRE(width % block_size_ == 0 && height % block_size_ == 0,
               "input width and height should be dividable by block_size");
  const index_t depth =
      ElementCount(Shape{ChannelCount(input.shape(), format), block_size_, block_size_});
  return MakeImageShape(input.dim(0), depth, {height / block_size_, width / block_size_}, format);
}

BatchSpaceOpBase::BatchSpaceOpBase(OpConstructContext* context, const char* margins_name)
    : Operation(context) {
  // The default {1, 1} fails the check below, so an operator has to give its block shape.
  const std::vector<int> block_shape = GetRepeatedArgs<int>("block_shape", {1, 1});
  const std::vector<int> paddings = GetRepeatedArgs<int>(margins_name, {0, 0, 0, 0});
  // The length is tested before the entries are read.
  VEXA_REQUIRE(block_shape.size() == 2 && block_shape[0] > 1 && block_shape[1] > 1,
               "Block's shape should be 1D, and greater than 1");
  VEXA_REQUIRE(paddings.size() == 4, "Paddings' shape should be 2D");
  VEXA_REQUIRE(std::ranges::min(paddings) >= 0, margins_name, " must not be negative");
  block_shape_ = {block_shape[0], block_shape[1]};
  // Both rows' margins come first, then both columns'.
  paddings_ = {paddings[0], paddings[1], paddings[2], paddings[3]};
}

Shape BatchSpaceOpBase::BatchToSpaceShape(const Tensor& input, DataFormat format) const {
  VEXA_REQUIRE(input.dim_size() == 4, "Input(", input.name(), ") shape should be 4D");
  // Each output image is assembled from block_shape_.area() tiles, so a batch of 6 is refused for
  // a 2x2 block.
  VEXA_REQUIRE(input.dim(0) % block_shape_.area() == 0, "The batch must hold whole blocks.");
  const auto [height, width] = ImageSize(input.shape(), format);
  // A batch of 4 tiles of 3x3 pixels, with a 2x2 block and crops {1, 1, 0, 0}, gives one image of
  // height 3 * 2 - 1 - 1 = 4 and width 6.
  return MakeImageShape(input.dim(0) / block_shape_.area(), ChannelCount(input.shape(), format),
                        {height * block_shape_.height - paddings_.top - paddings_.bottom,
                         width * block_shape_.width - paddings_.left - paddings_.right},
                        format);
}

Shape BatchSpaceOpBase::SpaceToBatchShape(const Tensor& input, DataFormat format) const {
  VEXA_REQUIRE(input.dim_size() == 4, "Input's shape should be 4D");
  const auto [height, width] = ImageSize(input.shape(), format);
  // The inverse of the shape above: an image of 4x6 with paddings {1, 1, 0, 0} is padded to 6x6,
  // and a 2x2 block deals it out into 4 tiles of 3x3.
  const index_t padded_height = height + paddings_.top + paddings_.bottom;
  const index_t padded_width = width + paddings_.left + paddings_.right;
  VEXA_REQUIRE(padded_height % block_shape_.height == 0, "padded input height", padded_height,
               " is not divisible by block height");
  VEXA_REQUIRE(padded_width % block_shape_.width == 0, "padded input width", padded_width,
               " is not divisible by block width");
  return MakeImageShape(
      ElementCount(Shape{input.dim(0), block_shape_.area()}), ChannelCount(input.shape(), format),
      {padded_height / block_shape_.height, padded_width / block_shape_.width}, format);
}

}  // namespace vexa::ops
