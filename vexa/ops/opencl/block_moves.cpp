// The GPU's operators that move the elements of images between the space, channel and batch axes.
#include "vexa/ops/common/axes.h"
#include "vexa/ops/common/block_move_base.h"
#include "vexa/ops/opencl/gpu_op.h"
#include "vexa/ops/opencl/image/pixel_launch.h"

namespace vexa::ops {
namespace opencl {
namespace {

using image::PixelLaunch;

// Whether the large image of DepthToSpace or SpaceToDepth may have this depth: it takes less than
// one pixel, or fills whole ones.
bool IsMovableDepth(index_t depth) { return depth < 4 || depth % 4 == 0; }

// Depths 1, 2 and 3 each get a build of their own with DEPTH defined. Depths of 4 and more share a
// build without it, as they fill whole pixels.
BuildOptions OptionsForDepth(DataType dt, index_t depth) {
  BuildOptions options(dt);
  if (depth < 4) options.Define("DEPTH", depth);
  return options;
}

class DepthToSpaceOp : public DepthSpaceOpBase {
 public:
  explicit DepthToSpaceOp(OpConstructContext* context) : DepthSpaceOpBase(context) {
    RequireImageMemory(*context);
    // The other channel order has only the 2x2 kernel that ChooseKernel names, so any other block
    // size has to be refused here.
    VEXA_REQUIRE(depth_varies_fastest_ || block_size_ == 2, "only blocksize_ == 2 is supported");
  }

  VexaStatus Run(OpContext* context) override {
    const Tensor* input = Input(0);
    Tensor* output = Output(0);
    const Shape output_shape = DepthToSpaceShape(*input, DataFormat::NHWC);
    const Nhwc in(input->shape()), out(output_shape);
    // The output is the large image in this direction, so its depth is the one that is restricted.
    VEXA_REQUIRE(IsMovableDepth(out.channels), "output channel not support:", out.channels);
    VEXA_RETURN_IF_ERROR(output->Resize(output_shape));

    const auto [name, gws] = ChooseKernel(in, out);
    VEXA_RETURN_IF_ERROR(
        kernel_.Build(context, "depth_to_space", name,
                      OptionsForDepth(CopyingType(*input, *output), out.channels)));
    return kernel_.Run(context, {.gws = gws, .tuning_key = ShapeKey("depth_to_space", out)}, input,
                       in.width, block_size_, out.channels, output);
  }

 private:
  // Its name and its grid.
  std::pair<const char*, WorkSize> ChooseKernel(const Nhwc& in, const Nhwc& out) const {
    if (!depth_varies_fastest_) {
      // The grid covers the positions of the input for each output channel block, so one work item
      // accounts for 2 x 2 output pixels. An input of (1, 8, 8, 32) gives an output of (1, 16, 16,
      // 8) and a grid of {2, 8, 8}: 128 items for 512 pixels.
      return {"depth_to_space_crd_2x2", {out.channel_blocks(), in.width, in.batch * in.height}};
    }
    // Depths 1 and 2 run over the pixels of the input, and all others over those of the output.
    // Depth 3 therefore takes the general kernel, built with DEPTH set to 3.
    if (out.channels < 3) return {"depth_to_space_d1_d2", in.pixel_grid()};
    return {"depth_to_space", out.pixel_grid()};
  }

  OpenclKernel kernel_;
};

// Mirrors the checks of the constructor and of Run, so that an op they would refuse is not placed
// on the GPU. The rank test must come first, since output[3] needs four dimensions.
bool DepthToSpaceFitsGpu(const OpConditionContext& context) {
  const OperatorDef& def = *context.operator_def();
  const Shape output = DeclaredOutputShape(context);
  return output.size() == 4 && IsMovableDepth(output[3]) &&
         (ProtoArgHelper::GetOptionalArg<std::string>(def, "mode", "DCR") == "DCR" ||
          ProtoArgHelper::GetOptionalArg(def, "block_size", 1) == 2);
}

class SpaceToDepthOp : public DepthSpaceOpBase {
 public:
  explicit SpaceToDepthOp(OpConstructContext* context) : DepthSpaceOpBase(context) {
    RequireImageMemory(*context);
  }

  VexaStatus Run(OpContext* context) override {
    const Tensor* input = Input(0);
    Tensor* output = Output(0);
    const Shape output_shape = SpaceToDepthShape(*input, DataFormat::NHWC);
    const Nhwc in(input->shape()), out(output_shape);
    // The input is the large image here, so the test is on its depth, and the build options use
    // that depth too.
    VEXA_REQUIRE(IsMovableDepth(in.channels), "input channel should be dividable by 4");
    VEXA_RETURN_IF_ERROR(output->Resize(output_shape));
    VEXA_RETURN_IF_ERROR(kernel_.Build(context, "space_to_depth", "space_to_depth",
                                       OptionsForDepth(CopyingType(*input, *output), in.channels)));
    // Work items run over the pixels of the output: an input of (1, 8, 8, 4) with blocks of 2
    // becomes (1, 4, 4, 16), which has 4 * 4 * 4 = 64 pixels.
    return kernel_.Run(context,
                       {.gws = out.pixel_grid(), .tuning_key = ShapeKey("space_to_depth", in)},
                       input, in.channels, block_size_, output);
  }

 private:
  OpenclKernel kernel_;
};

// An input of unknown shape is accepted, and Run then checks the depth once the shape is known.
bool SpaceToDepthFitsGpu(const OpConditionContext& context) {
  const std::optional<Shape> input = KnownInputShape(context, 0);
  return !input || IsMovableDepth(input->back());
}

// Shared by both directions. The derived class names the argument that holds the margins, and both
// paddings and crops end up in paddings_.
class GpuBatchSpaceOp : public BatchSpaceOpBase {
 protected:
  GpuBatchSpaceOp(OpConstructContext* context, const char* margins_name)
      : BatchSpaceOpBase(context, margins_name) {
    RequireImageMemory(*context);
  }

  // Either way a work item moves one pixel of the tiles.
  VexaStatus Move(OpContext* context, const char* program, const Tensor& images,
                  const Tensor& tiles) {
    // One string serves as program name, kernel name and tuning key prefix, so the three must
    // agree.
    VEXA_RETURN_IF_ERROR(
        kernel_.Build(context, program, program, BuildOptions(CopyingType(images, tiles))));
    // Both shapes are read here, so the caller must have resized the output already. `images` and
    // `tiles` name roles, while the kernel gets the tensors as input and output.
    const Nhwc whole(images.shape()), tiled(tiles.shape());
    return kernel_.Run(context, PixelLaunch(program, tiled), Input(0), Output(0),
                       block_shape_.height, block_shape_.width, paddings_.top, paddings_.left,
                       whole.batch, whole.height, whole.width, tiled.height);
  }

 private:
  OpenclKernel kernel_;
};

class SpaceToBatchNDOp : public GpuBatchSpaceOp {
 public:
  explicit SpaceToBatchNDOp(OpConstructContext* context) : GpuBatchSpaceOp(context, "paddings") {}

  VexaStatus Run(OpContext* context) override {
    VEXA_RETURN_IF_ERROR(Output(0)->Resize(SpaceToBatchShape(*Input(0), DataFormat::NHWC)));
    // The input holds the whole images and the output the tiles. With blocks of 2 x 2 and no
    // paddings, (1, 4, 4, 8) becomes (4, 2, 2, 8).
    return Move(context, "space_to_batch", *Input(0), *Output(0));
  }
};

class BatchToSpaceNDOp : public GpuBatchSpaceOp {
 public:
  explicit BatchToSpaceNDOp(OpConstructContext* context) : GpuBatchSpaceOp(context, "crops") {}

  VexaStatus Run(OpContext* context) override {
    VEXA_RETURN_IF_ERROR(Output(0)->Resize(BatchToSpaceShape(*Input(0), DataFormat::NHWC)));
    // The roles are swapped: the output holds the whole images and the input the tiles, so the
    // grid follows the input.
    return Move(context, "batch_to_space", *Output(0), *Input(0));
  }
};

// Takes a channel from each group in turn.
class ChannelShuffleOp : public Operation {
 public:
  explicit ChannelShuffleOp(OpConstructContext* context)
      : Operation(context), groups_(GetOptionalArg("group", 1)) {
    RequireImageMemory(*context);
  }

  VexaStatus Run(OpContext* context) override {
    const Tensor* input = Input(0);
    Tensor* output = Output(0);
    RequireRank(*input, 4, "input");
    const Nhwc shape(input->shape());
    // The test for a positive count comes first, because the remainder by zero is undefined.
    VEXA_REQUIRE(groups_ > 0 && shape.channels % groups_ == 0,
                 "input channels must be an integral multiple of group. ", shape.channels);
    VEXA_RETURN_IF_ERROR(output->ResizeLike(input));
    VEXA_RETURN_IF_ERROR(
        kernel_.Build(context, "channel_shuffle", "channel_shuffle", BuildOptions(DT_FLOAT)));
    // With 8 channels in 4 groups the group size is 2, and the output takes channels 0, 2, 4, 6,
    // 1, 3, 5, 7.
    const index_t group_size = shape.channels / groups_;
    return kernel_.Run(context,
                       {.gws = {RoundUpDiv4(group_size), shape.width, shape.batch * shape.height},
                        .tuning_key = ShapeKey("channel_shuffle_opencl_kernel", shape)},
                       input, groups_, group_size, output);
  }

 private:
  const int groups_;
  OpenclKernel kernel_;
};

// The kernel is only fast where it can transpose squares of four groups by four channels.
bool ChannelShuffleFitsGpu(const OpConditionContext& context) {
  const Shape shape = DeclaredOutputShape(context);
  const int groups = ProtoArgHelper::GetOptionalArg(*context.operator_def(), "group", 1);
  // Stricter than Run, which asks only for whole groups. 32 channels in 4 groups pass with 8 each,
  // while 24 are declined because 6 is no multiple of 4. Testing groups > 0 first keeps the
  // division from dividing by zero.
  return shape.size() == 4 && groups > 0 && groups % 4 == 0 && shape[3] / groups % 4 == 0;
}

}  // namespace
}  // namespace opencl

void RegisterDepthToSpaceOpenCL(OpRegistry* registry) {
  opencl::RegisterImageOp<opencl::DepthToSpaceOp>(registry, "DepthToSpace",
                                                  IfDeclared(opencl::DepthToSpaceFitsGpu));
}

void RegisterSpaceToDepthOpenCL(OpRegistry* registry) {
  // Registered without IfDeclared, as the condition itself deals with a shape that is not known.
  opencl::RegisterImageOp<opencl::SpaceToDepthOp>(registry, "SpaceToDepth",
                                                  opencl::SpaceToDepthFitsGpu);
}

void RegisterSpaceToBatchNDOpenCL(OpRegistry* registry) {
  opencl::RegisterImageOp<opencl::SpaceToBatchNDOp>(registry, "SpaceToBatchND");
}

void RegisterBatchToSpaceNDOpenCL(OpRegistry* registry) {
  opencl::RegisterImageOp<opencl::BatchToSpaceNDOp>(registry, "BatchToSpaceND");
}

void RegisterChannelShuffleOpenCL(OpRegistry* registry) {
  opencl::RegisterImageOp<opencl::ChannelShuffleOp>(registry, "ChannelShuffle",
                                                    IfDeclared(opencl::ChannelShuffleFitsGpu));
}

}  // namespace vexa::ops
