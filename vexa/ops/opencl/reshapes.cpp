// "Reshape" and "NonlocalReshape" on the GPU, and where the operators run that only pass a tensor
// on or look at its shape.
#include "vexa/ops/common/op_conditions.h"
#include "vexa/ops/common/output_shapes.h"
#include "vexa/ops/opencl/buffer/reshape.h"
#include "vexa/ops/opencl/gpu_op.h"
#include "vexa/ops/opencl/image/reshape.h"

namespace vexa::ops {
namespace opencl {
namespace {

// A buffer is shared under the new shape, and an image is copied.
class GpuReshapeOp : public Operation {
 public:
  int InPlaceInputIndex(size_t output_index) const final {
    return output_index == 0 && !image_kernel_ ? 0 : -1;
  }

  VexaStatus Run(OpContext* context) final {
    const Shape shape = NewShape(*Input(0));
    if (image_kernel_) return image_kernel_->Compute(context, Input(0), shape, Output(0));
    return buffer::ReshapeKernel().Compute(context, Input(0), shape, Output(0));
  }

 protected:
  GpuReshapeOp(OpConstructContext* context, bool in_nchw_order) : Operation(context) {
    if (GpuMemoryType(*context) == GPU_IMAGE) image_kernel_.emplace(in_nchw_order);
  }

 private:
  virtual Shape NewShape(const Tensor& input) const = 0;

  std::optional<image::ReshapeKernel> image_kernel_;
};

// Whether the model comes from a framework whose tensors are NCHW.
bool ReshapesInNchwOrder(const OperatorDef& def) {
  const FrameworkType framework = ProtoArgHelper::GetOptionalArg(def, "framework_type", TENSORFLOW);
  return ProtoArgHelper::GetOptionalArg(def, "has_data_format", false) &&
         (framework == ONNX || framework == PYTORCH);
}

// The shape is the argument "dim".
class ReshapeOp : public GpuReshapeOp {
 public:
  explicit ReshapeOp(OpConstructContext* context)
      : GpuReshapeOp(context, ReshapesInNchwOrder(*context->operator_def())),
        dim_(ToShape(GetRepeatedArgs<int>("dim"))) {}

 private:
  Shape NewShape(const Tensor& input) const override { return ReshapedShape(input, dim_); }

  const Shape dim_;
};

class OpenclNonlocalReshapeOp : public GpuReshapeOp {
 public:
  explicit OpenclNonlocalReshapeOp(OpConstructContext* context) : GpuReshapeOp(context, false) {}

 private:
  Shape NewShape(const Tensor& input) const override { return NonlocalShape(input, *Input(1)); }
};

// Whether the graph's GPU memory can hold input 0 and the output.
bool GpuHoldsTensors(const OpConditionContext& context) {
  if (OpDataType(*context.operator_def()) == DT_INT32) return false;
  if (UsesBuffers(context)) return true;
  return HasMatrixOrImageOutput(context) &&
         (InputMayHaveRank(context, 0, 2) || InputMayHaveRank(context, 0, 4));
}

bool ReshapesNhwcImage(const OpConditionContext& context) {
  return OpDataFormat(*context.operator_def()) == DataFormat::NHWC && HasImageInput(context) &&
         HasMatrixOrImageOutput(context);
}

bool ReshapeFitsGpu(const OpConditionContext& context) {
  const OperatorDef& def = *context.operator_def();
  if (ProtoArgHelper::GetRepeatedArgs<int>(def, "dim").empty() || !GpuHoldsTensors(context) ||
      (UsesBuffers(context) && ReshapesInNchwOrder(def))) {
    return false;
  }
  return def.input_size() >= 2 ? context.workspace()->HasWeight(def.input(1))
                               : ReshapesNhwcImage(context);
}

bool NonlocalReshapeFitsGpu(const OpConditionContext& context) {
  return GpuHoldsTensors(context) &&
         (ProtoArgHelper::GetOptionalArg(*context.operator_def(), "has_data_format", false) ||
          ReshapesNhwcImage(context));
}

// The output shares the input's memory. That is right for an image only if no value has to move.
bool SqueezeFitsGpu(const OpConditionContext& context) {
  if (!HasMatrixOrImageOutput(context) || !GpuHoldsTensors(context)) return false;
  const std::optional<Shape> input = KnownInputShape(context, 0);
  if (!input || UsesBuffers(context)) return true;
  const Nhwc in(*input), out(DeclaredOutputShape(context));
  return in.channels == out.channels && in.width == out.width;
}

}  // namespace
}  // namespace opencl

void RegisterReshapeOpenCL(OpRegistry* registry) {
  registry->Register<opencl::ReshapeOp>("Reshape", RT_OPENCL);
  RegisterGpuPlacer(registry, "Reshape", opencl::ReshapeFitsGpu);
}

void RegisterNonlocalReshapeOpenCL(OpRegistry* registry) {
  registry->Register<opencl::OpenclNonlocalReshapeOp>("NonlocalReshape", RT_OPENCL);
  RegisterGpuPlacer(registry, "NonlocalReshape", opencl::NonlocalReshapeFitsGpu);
}

// The next three have one class for both runtimes.

void RegisterIdentityOpenCL(OpRegistry* registry) {
  RegisterGpuPlacer(registry, "Identity", opencl::GpuHoldsTensors);
}

void RegisterSqueezeOpenCL(OpRegistry* registry) {
  RegisterGpuPlacer(registry, "Squeeze", opencl::SqueezeFitsGpu);
}

// It writes its output on the host.
void RegisterInferConv2dShapeOpenCL(OpRegistry* registry) {
  RegisterPlacer(registry, "InferConv2dShape", [](const OpConditionContext&) { return false; });
}

}  // namespace vexa::ops
