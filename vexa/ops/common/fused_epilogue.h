#pragma once

#include <memory>

#include "vexa/ops/delegator/activation.h"
#include "vexa/ops/delegator/bias_add.h"

namespace vexa::ops {

// The bias and the activation with which every CPU convolution ends.
class FusedEpilogue {
 public:
  FusedEpilogue(const OpConstructContext* context, const Operation& op)
      : activation_(delegator::CreateActivation(context, op)),
        bias_add_(delegator::Create<delegator::BiasAdd>(context)) {}

  // In place on an NCHW tensor. The bias may be null.
  VexaStatus Apply(OpContext* context, const Tensor* bias, Tensor* output) const {
    VEXA_RETURN_IF_ERROR(bias_add_->Compute(context, output, bias, output, true));
    return activation_->Compute(context, output, output);
  }

  // The same for values of one plane of an NCHW output, numbered through the batch, on the calling
  // thread. Its bias is refused afterwards by `RequireBiasSuits` if it does not suit the output;
  // until then it is read within its bounds.
  void ApplyToPlane(const Tensor* bias, index_t plane, float* values, index_t count) const {
    if (bias != nullptr && bias->size() > 0)
      delegator::AddPlaneBias(*bias, plane, values, values, count);
    if (!activation_->is_noop()) activation_->Activate(values, values, count);
  }

 private:
  std::unique_ptr<delegator::Activation> activation_;
  std::unique_ptr<delegator::BiasAdd> bias_add_;
};

}  // namespace vexa::ops
