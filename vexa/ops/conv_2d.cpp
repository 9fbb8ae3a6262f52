// "Conv2D" and "DepthwiseConv2d". Inputs: the data, the filter and an optional bias.
#include "vexa/ops/delegator/conv_2d.h"

#include "vexa/ops/common/conv_pool_2d_base.h"
#include "vexa/ops/common/fused_epilogue.h"
#include "vexa/ops/common/op_conditions.h"

namespace vexa::ops {
namespace {

// The first run's filter chooses the kernel.
template <typename Family>
class ConvolutionOp : public ConvPool2dOpBase {
 public:
  explicit ConvolutionOp(OpConstructContext* context)
      : ConvPool2dOpBase(context), epilogue_(context, *this) {}

  VexaStatus Run(OpContext* context) override {
    const Tensor* filter = Input(1);
    if (kernel_ == nullptr) {
      kernel_ =
          delegator::Create<Family>(context, delegator::Conv2dParam(window_), Tag(filter->shape()));
    }
    // The bias and the activation end each plane while it is fresh.
    const Tensor* bias = OptionalInput(2);
    const auto end_plane = [&](index_t plane, float* values, index_t count) {
      epilogue_.ApplyToPlane(bias, plane, values, count);
    };
    const delegator::PlaneEpilogue epilogue = end_plane;
    VEXA_RETURN_IF_ERROR(kernel_->Compute(context, Input(0), filter, Output(0), &epilogue));
    if (bias != nullptr && Output(0)->size() > 0) {
      delegator::RequireBiasSuits(Output(0), bias, /*is_nchw=*/true);
    }
    return VEXA_SUCCESS;
  }

 private:
  // Only a plain convolution has kernels of its own for 1x1 windows and the Winograd method.
  std::string Tag(const Shape& filter_shape) const {
    if constexpr (std::is_same_v<Family, delegator::Conv2d>) {
      return delegator::Conv2dTag(filter_shape, window_);
    }
    return delegator::KernelTag(KernelSize(filter_shape), window_.strides, window_.dilations);
  }

  FusedEpilogue epilogue_;
  std::unique_ptr<Family> kernel_;
};

using Conv2DOp = ConvolutionOp<delegator::Conv2d>;
using DepthwiseConv2dOp = ConvolutionOp<delegator::DepthwiseConv2d>;

}  // namespace

void RegisterConv2D(OpRegistry* registry) {
  registry->Register<Conv2DOp>("Conv2D");
  RegisterFilterConditions(registry, "Conv2D", CONV2D_FILTER);
}

void RegisterDepthwiseConv2d(OpRegistry* registry) {
  registry->Register<DepthwiseConv2dOp>("DepthwiseConv2d");
  RegisterFilterConditions(registry, "DepthwiseConv2d", DW_CONV2D_FILTER);
}

}  // namespace vexa::ops
