/*
 * Multiplies each flattened input of a batch by a weight matrix with one row per unit, then
 * applies an activation. Run checks the shapes and sizes the output before the matrix-vector
 * delegator fills it, and the activation then works on that output in place. A failed resize or
 * product returns its status before the activation starts.
 */
#include "vexa/core/registry/ops_registry.h"
#include "vexa/ops/delegator/activation.h"
#include "vexa/ops/delegator/gemv.h"

namespace vexa::ops {
namespace {

// Inputs: the data [batch, channels, height, width], the weight [units, channels, height, width]
// and an optional bias [units]. The output is [batch, units, 1, 1].
class FullyConnectedOp : public Operation {
 public:
  explicit FullyConnectedOp(OpConstructContext* context)
      : Operation(context),
        activation_(delegator::CreateActivation(context, *this)),
        gemv_(delegator::Create<delegator::Gemv>(context)) {}

  VexaStatus Run(OpContext* context) override {
    const Tensor* input = Input(0);
    const Tensor* weight = Input(1);
    const Tensor* bias = OptionalInput(2);
    Tensor* output = Output(0);
    // The axes are compared one by one because equal products are not enough: 2 x 8 and 4 x 4 both
    // flatten to 16 values, but in different arrangements.
    VEXA_REQUIRE(input->dim(1) == weight->dim(1) && input->dim(2) == weight->dim(2) &&
                     input->dim(3) == weight->dim(3),
                 "The shape of Input: ", input->shape(), "The shape of Weight: ", weight->shape(),
                 " don't match.");
    if (bias != nullptr) {
      VEXA_REQUIRE(weight->dim(0) == bias->dim(0), "The shape of Weight: ", weight->shape(),
                   " and shape of Bias: ", bias->dim(0), " don't match.");
    }
    // A [10, 3, 2, 2] weight acts as a matrix of height 10 and width 12.
    const delegator::GemvShape shape = {.batch = input->dim(0),
                                        .height = weight->dim(0),
                                        .width = weight->dim(1) * weight->dim(2) * weight->dim(3)};
    const Shape output_shape = {shape.batch, shape.height, 1, 1};
    VEXA_RETURN_IF_ERROR(output->Resize(output_shape));
    VEXA_RETURN_IF_ERROR(gemv_->Compute(context, weight, input, bias, shape, output));
    return activation_->Compute(context, output, output);
  }

 private:
  std::unique_ptr<delegator::Activation> activation_;
  std::unique_ptr<delegator::Gemv> gemv_;
};

}  // namespace

void RegisterFullyConnected(OpRegistry* registry) {
  registry->Register<FullyConnectedOp>("FullyConnected");
}

}  // namespace vexa::ops
