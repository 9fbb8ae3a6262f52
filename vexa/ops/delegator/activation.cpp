/*
 * Applies one activation, fixed at construction, to arrays of floats. Compute deals with the
 * tensors: it sizes the output, passes over empty input and hands raw pointers to the virtual
 * DoCompute. Activate is the plain loop over a range, and keeps no state between calls.
 */
#include "vexa/ops/delegator/activation.h"

#include <algorithm>
#include <cmath>

namespace vexa::ops::delegator {
namespace {

// NaN gives 0.
float Rectify(float x) { return x > 0 ? x : 0; }

// NaN gives the limit.
float Limit(float x, float limit) { return x < limit ? x : limit; }

}  // namespace

VexaStatus Activation::Compute(OpContext* context, const Tensor* input, Tensor* output) {
  if (input != output) {
    VEXA_RETURN_IF_ERROR(output->ResizeLike(input));
  } else if (args_.type == NOOP) {
    // In place there is nothing to do, but with a separate output NOOP must still go on, to copy
    // the values.
    return VEXA_SUCCESS;
  }
  if (input->size() > 0) {
    DoCompute(context, input->data<float>(), output->mutable_data<float>(), input->size());
  }
  return VEXA_SUCCESS;
}

void Activation::Activate(const float* input, float* output, index_t count) const {
  // The type is switched on once per call, not per element, and std::transform allows the output
  // to be the input.
  const auto apply = [&](auto f) { std::transform(input, input + count, output, f); };
  const float limit = args_.limit, coefficient = args_.coefficient;
  const float alpha = args_.hardsigmoid_alpha, beta = args_.hardsigmoid_beta;
  switch (args_.type) {
    case NOOP:
      return apply([](float x) { return x; });
    case RELU:
      return apply([](float x) { return Rectify(x); });
    case RELUX:
      // The limit is applied first, so NaN ends as the limit and not as 0.
      return apply([=](float x) { return Rectify(Limit(x, limit)); });
    case TANH:
      return apply([](float x) { return std::tanh(x); });
    case SIGMOID:
      return apply([](float x) { return 1 / (std::exp(-x) + 1); });
    case LEAKYRELU:
      return apply([=](float x) { return x * (x < 0 ? coefficient : 1); });
    case ELU:
      return apply([=](float x) { return x < 0 ? (std::exp(x) - 1) * coefficient : x; });
    case HARDSIGMOID:
      // With alpha 0.2 and beta 0.5, an input of 1 gives 0.7, 3 gives 1.1 and is cut to 1, and -3
      // gives -0.1 and is raised to 0.
      return apply([=](float x) { return Rectify(Limit(alpha * x + beta, 1)); });
    case PRELU:
      break;
  }
  // Reached by PRELU and, as the switch has no default, by a value outside the enumeration.
  VEXA_REFUSE(kPreluIsNotFused);
}

std::unique_ptr<Activation> CreateActivation(const OpConstructContext* context,
                                             const Operation& op) {
  return Create<Activation>(context, ActivationParam(ReadActivationArgs(op)));
}

}  // namespace vexa::ops::delegator
