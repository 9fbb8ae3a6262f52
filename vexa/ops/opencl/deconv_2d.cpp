// The transposed convolutions "Deconv2D" and "DepthwiseDeconv2d" on the GPU.
#include "vexa/ops/opencl/image/deconv_2d.h"

#include "vexa/ops/common/conv_pool_2d_base.h"
#include "vexa/ops/opencl/gpu_op.h"

namespace vexa::ops {
namespace opencl {
namespace {

// One body serves both operators: kKind goes to the base, Kernel does the work in Compute, and
// kFilterType is the image layout of the filter. That layout is used twice, for a constant filter
// in the constructor and for a computed one through InputContentType.
template <Deconv2dOpBase::Kind kKind, typename Kernel, BufferContentType kFilterType>
class DeconvolutionOp : public Deconv2dOpBase {
 public:
  explicit DeconvolutionOp(OpConstructContext* context)
      : Deconv2dOpBase(context, kKind),
        activation_(ReadActivationArgs(*this)),
        dim_(GetRepeatedArgs<index_t>("dim")) {
    // Comes before the conversions, so that an operator built for buffers is refused before any
    // constant is touched.
    RequireImageMemory(*context);
    TransformIfWeight(context, 0, IN_OUT_CHANNEL);
    TransformIfWeight(context, kFilter, kFilterType);
    // An operator without a bias needs no test here, since TransformIfWeight returns at once for
    // an index past the last input.
    TransformIfWeight(context, static_cast<int>(BiasIndex()), ARGUMENT);
  }

  VexaStatus Run(OpContext* context) override {
    // In a fake warm-up a computed shape input holds no values, so the run ends with the output
    // unsized and no program built.
    if (LacksValues(*context, RequestedShapeInput())) return VEXA_SUCCESS;
    // The kernel divides by the stride width to size its grid, so a zero must stop here.
    VEXA_REQUIRE(args_.strides.height > 0 && args_.strides.width > 0, "strides should be > 0.");
    const ConvOperands conv = {Input(0), Input(kFilter), OptionalInput(BiasIndex()), activation_,
                               Output(0)};
    // "dim" counts only with two or more entries. If it is absent or shorter, the size comes from
    // RequestedShape().
    const Shape requested = dim_.size() >= 2 ? dim_ : RequestedShape();
    return kernel_.Compute(context, conv, args_,
                           CalcDeconvShapeAndPadding(conv.input->shape(), DataFormat::NHWC,
                                                     conv.filter->shape(), args_, requested));
  }

  // Must name the same layouts as the constructor, which handles the constants while the graph
  // converts the computed inputs by this answer.
  BufferContentType InputContentType(size_t input_index) const override {
    if (input_index == kFilter) return kFilterType;
    return input_index == BiasIndex() ? ARGUMENT : IN_OUT_CHANNEL;
  }

 private:
  const ActivationArgs activation_;
  const Shape dim_;  // a copy of the requested shape, which spares reading that input on the host
  Kernel kernel_;
};

using Deconv2DOp =
    DeconvolutionOp<Deconv2dOpBase::Kind::kPlain, image::Deconv2dKernel, CONV2D_FILTER>;
using DepthwiseDeconv2dOp = DeconvolutionOp<Deconv2dOpBase::Kind::kGrouped,
                                            image::DepthwiseDeconv2dKernel, DW_CONV2D_FILTER>;

// Every channel must be a group of its own, with one output.
bool DepthwiseDeconv2dFitsGpu(const OpConditionContext& context) {
  const OperatorDef& def = *context.operator_def();
  const index_t group = ProtoArgHelper::GetOptionalArg(def, "group", 1);
  const Shape filter = ConstantInputShape(context, Deconv2dOpBase::kFilter);
  // With a group of 32, a filter of [1, 32, 3, 3] passes and one of [2, 32, 3, 3] does not. A
  // computed filter has an empty shape here and passes unchecked; DepthwiseDeconv2dKernel::Compute
  // then tests it at run time.
  return HasFusableActivation(context) &&
         (filter.size() != 4 || (filter[0] == 1 && filter[1] == group));
}

}  // namespace
}  // namespace opencl

void RegisterDeconv2DOpenCL(OpRegistry* registry) {
  opencl::RegisterImageOp<opencl::Deconv2DOp>(registry, "Deconv2D", opencl::HasFusableActivation);
}

void RegisterDepthwiseDeconv2dOpenCL(OpRegistry* registry) {
  opencl::RegisterImageOp<opencl::DepthwiseDeconv2dOp>(registry, "DepthwiseDeconv2d",
                                                       opencl::DepthwiseDeconv2dFitsGpu);
}

}  // namespace vexa::ops
