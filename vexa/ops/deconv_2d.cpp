// The transposed convolutions "Deconv2D" and "DepthwiseDeconv2d".
#include "vexa/ops/delegator/deconv_2d.h"

#include "vexa/ops/common/conv_pool_2d_base.h"
#include "vexa/ops/common/fused_epilogue.h"
#include "vexa/ops/common/op_conditions.h"
#include "vexa/ops/delegator/conv_2d.h"

namespace vexa::ops {
namespace {

using delegator::Deconv2d;

// The first run's input and filter choose the kernel.
template <Deconv2dOpBase::Kind kKind>
class DeconvolutionOp : public Deconv2dOpBase {
 public:
  explicit DeconvolutionOp(OpConstructContext* context)
      : Deconv2dOpBase(context, kKind), epilogue_(context, *this) {}

  VexaStatus Run(OpContext* context) override {
    const Tensor* input = Input(0);
    const Tensor* filter = Input(kFilter);
    // The choice is made once: a later run with an input or filter of another shape still goes to
    // the same kernel.
    if (kernel_ == nullptr) {
      kernel_ = delegator::Create<Deconv2d>(
          context, delegator::Deconv2dParam(args_),
          delegator::KernelTag(KernelSize(filter->shape()), args_.strides), FamilyName(*input));
    }
    // The whole output must be computed before the epilogue, which then adds the bias and the
    // activation to it; nothing is handed to the kernel to run plane by plane.
    VEXA_RETURN_IF_ERROR(kernel_->Compute(context, input, filter, RequestedShape(), Output(0)));
    return epilogue_.Apply(context, OptionalInput(BiasIndex()), Output(0));
  }

 private:
  // As many groups as input channels means one channel per group: 8 channels in 8 groups take the
  // depthwise kernels, and 8 channels in 4 groups the group kernels. A plain deconvolution does
  // not look at the group count.
  const char* FamilyName(const Tensor& input) const {
    if (kKind == Kind::kPlain) return Deconv2d::kName;
    return input.dim(1) == args_.group ? Deconv2d::kDepthwiseName : Deconv2d::kGroupName;
  }

  FusedEpilogue epilogue_;
  std::unique_ptr<Deconv2d> kernel_;
};

using Deconv2DOp = DeconvolutionOp<Deconv2dOpBase::Kind::kPlain>;
using DepthwiseDeconv2dOp = DeconvolutionOp<Deconv2dOpBase::Kind::kGrouped>;

// The GPU class too reads the requested output shape on the host.
void SetDeconv2DMemoryTypes(OpConditionContext* context) {
  // Covers the output, the filter and the refusal of a GPU operator without a filter, so only
  // input 2 remains to be settled here.
  SetFilterMemoryType(context, CONV2D_FILTER);
  const OperatorDef& def = *context->operator_def();
  // An operator without "framework_type" counts as TENSORFLOW. For other frameworks input 2 gets
  // no mark.
  if (context->runtime()->GetRuntimeType() == RT_OPENCL &&
      ProtoArgHelper::GetOptionalArg(def, "framework_type", TENSORFLOW) == TENSORFLOW &&
      def.input_size() > 2) {
    context->SetInputInfo(2, CPU_BUFFER, DT_INT32);
  }
}

}  // namespace

void RegisterDeconv2D(OpRegistry* registry) {
  registry->Register<Deconv2DOp>("Deconv2D");
  // The setter is its own because of input 2, so the layout selector is registered separately
  // instead of through RegisterFilterConditions.
  registry->Register(
      OpConditionBuilder("Deconv2D").SetInputMemoryTypeSetter(SetDeconv2DMemoryTypes));
  RegisterFilterDataFormat(registry, "Deconv2D");
}

void RegisterDepthwiseDeconv2d(OpRegistry* registry) {
  registry->Register<DepthwiseDeconv2dOp>("DepthwiseDeconv2d");
  // The content type is fixed at registration, before the group count is known, so it is the same
  // for depthwise and group kernels.
  RegisterFilterConditions(registry, "DepthwiseDeconv2d", DW_CONV2D_FILTER);
}

}  // namespace vexa::ops
