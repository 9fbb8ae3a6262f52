#pragma once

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

 private:
  std::unique_ptr<delegator::Activation> activation_;
  std::unique_ptr<delegator::BiasAdd> bias_add_;
};

}  // namespace vexa::ops
