// "Activation" on the GPU. Inputs: the data and, for PRELU, alpha.
#include <array>

#include "vexa/ops/common/activation_type.h"
#include "vexa/ops/common/op_conditions.h"
#include "vexa/ops/opencl/gpu_op.h"
#include "vexa/ops/opencl/image/pixel_launch.h"

namespace vexa::ops {
namespace opencl {
namespace {

// Index of the alpha input, which is read only for PRELU.
constexpr int kAlpha = 1;

// A range test, so it depends on the order of the enumerators: the types with a kernel must stay
// together between RELU and ELU.
bool HasKernel(ActivationType type) { return type >= RELU && type <= ELU; }

// The names follow the order of the enumerators from RELU on, so a type added to that range needs
// its name at the same position. The type must have passed HasKernel, or the index falls outside
// the array.
std::string KeyPrefix(ActivationType type) {
  constexpr std::array kNames = {"relu", "relux", "prelu", "tanh", "sigmoid", "leakyrelu", "elu"};
  return Concat(kNames[type - RELU], "opencl_kernel");
}

class ActivationOp : public Operation {
 public:
  explicit ActivationOp(OpConstructContext* context)
      : Operation(context), args_(ReadActivationArgs(*this)) {
    RequireImageMemory(*context);
    // This comes before the build options and before any call of KeyPrefix, which both rely on a
    // type that has a kernel.
    if (!HasKernel(args_.type)) VEXA_REFUSE("Unknown activation type: ", args_.type);
    FillActivationBuildOptions(options_.mutable_list(), args_.type);
    if (args_.type == PRELU) TransformIfWeight(context, kAlpha, ARGUMENT);
  }

  VexaStatus Run(OpContext* context) override {
    const Tensor* input = Input(0);
    Tensor* output = Output(0);
    const Nhwc shape(input->shape());
    // Alpha is checked before the output is resized, and stays null for every type but PRELU.
    const Tensor* alpha = args_.type == PRELU ? Alpha(shape.channels) : nullptr;
    VEXA_RETURN_IF_ERROR(output->ResizeLike(input));
    VEXA_RETURN_IF_ERROR(kernel_.Build(context, "activation", "activation", options_));
    return kernel_.Run(context, image::PixelLaunch(KeyPrefix(args_.type), shape), input, alpha,
                       args_.limit, args_.coefficient, output);
  }

 private:
  const Tensor* Alpha(index_t channels) const {
    const Tensor* alpha = OptionalInput(kAlpha);
    if (alpha == nullptr) VEXA_REFUSE("'alpha' Must not be NULL");
    // One alpha shared by all channels is refused too, unless the input has a single channel.
    VEXA_REQUIRE(alpha->size() == channels, "alpha needs one value for each channel");
    return alpha;
  }

  const ActivationArgs args_;
  BuildOptions options_{DT_FLOAT};
  OpenclKernel kernel_;
};

// A missing "activation" argument counts as NOOP. For PRELU, alpha has to be a constant vector,
// which the constructor can put into the ARGUMENT layout ahead of Run.
bool ActivationFitsGpu(const OpConditionContext& context) {
  const ActivationType type = StringToActivationType(
      ProtoArgHelper::GetOptionalArg<std::string>(*context.operator_def(), "activation", "NOOP"));
  return HasImageOutput(context) && HasKernel(type) &&
         (type != PRELU || IsConstantVector(context, kAlpha));
}

}  // namespace
}  // namespace opencl

void RegisterActivationOpenCL(OpRegistry* registry) {
  opencl::RegisterImageOp<opencl::ActivationOp>(registry, "Activation",
                                                IfDeclared(opencl::ActivationFitsGpu));
}

}  // namespace vexa::ops
