/*
 * Computes an activation function over a tensor. PRELU is handled here, with one thread pool task
 * index for each plane and a second input that holds the slopes. Each other type goes to the
 * delegator that the constructor creates, and Run returns its status. Run itself sizes the output
 * only for PRELU.
 */
#include "vexa/ops/delegator/activation.h"

#include <algorithm>

#include "vexa/core/registry/ops_registry.h"
#include "vexa/ops/common/planes.h"

namespace vexa::ops {
namespace {

// Scales the negative values of each channel by that channel's alpha.
void PReLUActivation(OpContext* context, Planes<const float> input, const float* alpha,
                     Planes<float> output) {
  context->thread_pool()->ParallelFor(input.plane_count(), [&](index_t plane) {
    // Planes are counted through the whole batch, so the remainder is the channel: with 3
    // channels, plane 4 is channel 1 of entry 1.
    const float slope = alpha[plane % input.channels];
    std::transform(input.plane(plane), input.plane(plane + 1), output.plane(plane),
                   [slope](float x) { return x * (x < 0 ? slope : 1); });
  });
}

// Inputs: the data and, for PRELU, alpha.
class ActivationOp : public Operation {
 public:
  explicit ActivationOp(OpConstructContext* context)
      : Operation(context),
        type_(ReadActivationArgs(*this).type),
        activation_(delegator::CreateActivation(context, *this)) {}

  VexaStatus Run(OpContext* context) override {
    const Tensor* input = Input(0);
    Tensor* output = Output(0);
    if (type_ != PRELU) return activation_->Compute(context, input, output);

    VEXA_RETURN_IF_ERROR(output->ResizeLike(input));
    VEXA_REQUIRE(this->InputSize() > 1);
    const Tensor* alpha = Input(1);
    VEXA_REQUIRE(alpha->size() == input->dim(1), "alpha needs one value for each channel");
    // The output already has its shape here, so an empty input needs no more work.
    if (input->size() == 0) return VEXA_SUCCESS;
    PReLUActivation(context, PlanesOf(*input), alpha->data<float>(), MutablePlanesOf(*output));
    return VEXA_SUCCESS;
  }

 private:
  const ActivationType type_;
  std::unique_ptr<delegator::Activation> activation_;
};

}  // namespace

void RegisterActivation(OpRegistry* registry) { registry->Register<ActivationOp>("Activation"); }

}  // namespace vexa::ops
