// "Crop" and "Split" on the GPU. Both cut every axis anywhere: channels that start a block are
// copied by whole pixels, and any others lane by lane.
#include "vexa/ops/common/axes.h"
#include "vexa/ops/common/op_conditions.h"
#include "vexa/ops/common/output_shapes.h"
#include "vexa/ops/opencl/gpu_op.h"
#include "vexa/ops/opencl/image/pixel_launch.h"

namespace vexa::ops {
namespace opencl {
namespace {

constexpr int kChannelAxis = 3;

// Copies the window of the input that starts at the NHWC `offsets` and has the output's shape: by
// whole pixels where the channel offset starts a block, and else lane by lane.
VexaStatus CopyWindow(OpContext* context, OpenclKernel* kernel, const Tensor* input,
                      const Shape& offsets, Tensor* output) {
  const bool whole_pixels = offsets[kChannelAxis] % 4 == 0;
  VEXA_RETURN_IF_ERROR(kernel->Build(context, "crop", whole_pixels ? "crop" : "crop_lanes",
                                     BuildOptions(CopyingType(*input, *output))));
  const Nhwc in(input->shape()), out(output->shape());
  if (whole_pixels) {
    return kernel->Run(context, image::PixelLaunch("crop_opencl_kernel", out), input, offsets[0],
                       offsets[1], offsets[2], offsets[3] / 4, in.height, in.width, out.height,
                       output);
  }
  return kernel->Run(context, image::PixelLaunch("crop_lanes", out), input, offsets[0], offsets[1],
                     offsets[2], offsets[3], out.channels, in.height, in.width, out.height, output);
}

// Input 1 only gives its shape.
class CropOp : public Operation {
 public:
  explicit CropOp(OpConstructContext* context)
      : Operation(context), offset_(ToShape(GetRepeatedArgs<int>("offset"))) {
    RequireImageMemory(*context);
    TransformIfWeight(context, 0, IN_OUT_CHANNEL);
  }

  VexaStatus Run(OpContext* context) override {
    VEXA_REQUIRE(InputSize() >= 2, "Crop opencl kernel only support 2 elements input");
    const Tensor* input = Input(0);
    const Tensor* reference = Input(1);
    Tensor* output = Output(0);
    VEXA_REQUIRE(input->dim_size() == 4 && reference->dim_size() == 4,
                 "Crop takes inputs of four axes, and an offset for each.");
    for (size_t i = 0; i < offset_.size() && i < 4; ++i) {
      VEXA_REQUIRE(offset_[i] < 0 || input->dim(i) - offset_[i] >= reference->dim(i),
                   "the crop for dimension ", i, " is out of bound, first input size ",
                   input->dim(i), ", offset ", offset_[i], ", second input size ",
                   reference->dim(i));
    }
    const Shape output_shape = CroppedShape(*input, *reference, offset_);
    Shape offsets = offset_;
    for (index_t& offset : offsets) offset = std::max<index_t>(offset, 0);
    VEXA_RETURN_IF_ERROR(output->Resize(output_shape));
    return CopyWindow(context, &kernel_, input, offsets, output);
  }

 private:
  const Shape offset_;   // NHWC; a negative one leaves its axis whole
  OpenclKernel kernel_;  // the offset chooses one of the program's kernels for good
};

bool CropFitsGpu(const OpConditionContext& context) {
  const auto offset = ProtoArgHelper::GetRepeatedArgs<int>(*context.operator_def(), "offset");
  return HasImageOutput(context) && offset.size() == 4;
}

// Into equal shares along any axis. Along the channels a share that starts a block is copied by
// whole pixels, and any other lane by lane; along the other axes a share is a window of the input.
class SplitOp : public Operation {
 public:
  explicit SplitOp(OpConstructContext* context)
      : Operation(context), axis_(GetOptionalArg("axis", kChannelAxis)) {
    RequireImageMemory(*context);
  }

  VexaStatus Run(OpContext* context) override {
    VEXA_REQUIRE(OutputSize() >= 2, "There must be at least two outputs for slicing");
    const Tensor* input = Input(0);
    RequireRank(*input, 4, "input");
    const index_t axis = ResolveAxis(axis_, 4);
    VEXA_REQUIRE(axis >= 0 && axis < 4, "axis out of bound.");
    const index_t count = std::ssize(outputs_);
    VEXA_REQUIRE(input->dim(axis) % count == 0, "Outputs do not split input equally.");
    const index_t share = input->dim(axis) / count;

    const Shape output_shape = WithExtent(input->shape(), axis, share);
    for (index_t i = 0; i < count; ++i) {
      VEXA_RETURN_IF_ERROR(Output(i)->Resize(output_shape));
      const Shape offsets = WithExtent(Shape(4, 0), axis, i * share);
      VEXA_RETURN_IF_ERROR(axis == kChannelAxis
                               ? CopyChannels(context, input, offsets, Output(i))
                               : CopyWindow(context, &kernel_, input, offsets, Output(i)));
    }
    return VEXA_SUCCESS;
  }

 private:
  VexaStatus CopyChannels(OpContext* context, const Tensor* input, const Shape& offsets,
                          Tensor* output) {
    const index_t first_channel = offsets[kChannelAxis];
    if (first_channel % 4 != 0) return CopyWindow(context, &lanes_kernel_, input, offsets, output);
    VEXA_RETURN_IF_ERROR(
        kernel_.Build(context, "split", "split", BuildOptions(CopyingType(*input, *output))));
    return kernel_.Run(context, {.gws = Nhwc(output->shape()).pixel_grid()}, input,
                       first_channel / 4, output);
  }

  const int axis_;
  OpenclKernel kernel_;        // whole pixels
  OpenclKernel lanes_kernel_;  // channels that do not start a block
};

// The GPU does not read the sizes in input 1, so the declared shapes must vouch for them.
bool SplitFitsGpu(const OpConditionContext& context) {
  const OperatorDef& def = *context.operator_def();
  if (def.input_size() > 1 && !IsConstantVector(context, 1)) return false;
  if (!DeclaresOutputShapes(def)) return def.input_size() == 1;

  const Shape first = DeclaredOutputShape(context);
  for (int i = 1; i < def.output_size(); ++i) {
    if (DeclaredOutputShape(context, i) != first) return false;
  }
  const index_t axis = ResolveAxis(ProtoArgHelper::GetOptionalArg(def, "axis", kChannelAxis), 4);
  return first.size() == 4 && axis >= 0 && axis < 4;
}

}  // namespace
}  // namespace opencl

void RegisterCropOpenCL(OpRegistry* registry) {
  opencl::RegisterImageOp<opencl::CropOp>(registry, "Crop", IfDeclared(opencl::CropFitsGpu));
}

void RegisterSplitOpenCL(OpRegistry* registry) {
  opencl::RegisterImageOp<opencl::SplitOp>(registry, "Split", opencl::SplitFitsGpu);
}

}  // namespace vexa::ops
