// "FullyConnected" on the GPU. Inputs: the data [batch, height, width, channels], the weight
// [units, channels, height, width] and an optional bias [units].
#include "vexa/ops/opencl/image/fully_connected.h"

#include "vexa/ops/opencl/gpu_op.h"

namespace vexa::ops {
namespace opencl {
namespace {

constexpr int kWeight = 1, kBias = 2;

// Each unit weighs the whole height, width and depth of the input, so the weight's last three axes
// must repeat the input's. The constructor converts the constants once, and Run checks the shapes
// before it launches the kernel.
class FullyConnectedOp : public Operation {
 public:
  explicit FullyConnectedOp(OpConstructContext* context)
      : Operation(context), activation_(ReadActivationArgs(*this)) {
    RequireImageMemory(*context);
    // Needs its own test, because TransformIfWeight passes over a computed input without an error.
    VEXA_REQUIRE(ConstantInput(*context, kWeight) != nullptr, "The weight must be a constant.");
    TransformIfWeight(context, 0, IN_OUT_CHANNEL);
    TransformIfWeight(context, kWeight, WEIGHT_WIDTH);
    TransformIfWeight(context, kBias, ARGUMENT);
  }

  VexaStatus Run(OpContext* context) override {
    const Tensor* input = Input(0);
    const Tensor* weight = Input(kWeight);
    // An input of [1, 7, 7, 512] needs a weight of [units, 512, 7, 7]: the channels come last in
    // one and second in the other.
    VEXA_REQUIRE(input->dim(1) == weight->dim(2) && input->dim(2) == weight->dim(3) &&
                     input->dim(3) == weight->dim(1),
                 "The shape of Input: ", input->shape(), "The shape of Weight: ", weight->shape(),
                 " don't match.");
    return kernel_.Compute(context, {input, weight, OptionalInput(kBias), activation_, Output(0)});
  }

 private:
  const ActivationArgs activation_;
  image::FullyConnectedKernel kernel_;
};

// Asks for the constant weight that the constructor requires, so that an operator with a computed
// one is not placed on the GPU only to throw there.
bool FullyConnectedFitsGpu(const OpConditionContext& context) {
  return HasFusableActivation(context) && !ConstantInputShape(context, kWeight).empty();
}

}  // namespace
}  // namespace opencl

void RegisterFullyConnectedOpenCL(OpRegistry* registry) {
  opencl::RegisterImageOp<opencl::FullyConnectedOp>(registry, "FullyConnected",
                                                    opencl::FullyConnectedFitsGpu);
}

}  // namespace vexa::ops
