#pragma once

#include "vexa/ops/common/activation_type.h"
#include "vexa/ops/delegator/create.h"

namespace vexa::ops::delegator {

struct ActivationParam : DelegatorParam {
  explicit ActivationParam(const ActivationArgs& activation) : args(activation) {}

  ActivationArgs args;
};

// Applies an activation other than PRELU to every element.
class Activation : public OpDelegator {
 public:
  static constexpr const char* kName = "Activation";

  explicit Activation(const ActivationParam& param) : args_(param.args) {}

  // Sizes the output, which may be the input itself.
  VexaStatus Compute(OpContext* context, const Tensor* input, Tensor* output);

  // On the calling thread.
  void Activate(const float* input, float* output, index_t count) const;
  bool is_noop() const { return args_.type == NOOP; }

 private:
  virtual void DoCompute(OpContext* context, const float* input, float* output, index_t count) = 0;

  const ActivationArgs args_;
};

// The activation that the operator's arguments name.
std::unique_ptr<Activation> CreateActivation(const OpConstructContext* context,
                                             const Operation& op);

}  // namespace vexa::ops::delegator
