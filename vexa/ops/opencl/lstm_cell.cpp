// "LSTMCell": one step of a long short-term memory cell. It exists only on the GPU.
//
//   input       (batch, width)
//   pre_output  (batch, units)                 the previous step's output
//   weight      (width + units, 4 * units)     a constant
//   bias        (4 * units)                    a constant
//   pre_cell    (batch, units)                 the previous step's state
//
// The weight's rows are the features of the input, then those of pre_output. Its columns and the
// bias run over the units of the input gate, the candidate, the forget gate and the output gate.
// The outputs are the new state and the new output.
#include "vexa/ops/opencl/gpu_op.h"
#include "vexa/ops/opencl/image/work_groups.h"
#include "vexa/runtimes/opencl/transform/buffer_transformer.h"

namespace vexa::ops {
namespace opencl {
namespace {

enum { kInput, kPreOutput, kWeight, kBias, kPreCell, kInputCount };
constexpr index_t kGateCount = 4;

class LSTMCellOp : public Operation {
 public:
  explicit LSTMCellOp(OpConstructContext* context)
      : Operation(context), forget_bias_(GetOptionalArg("scalar_input", 0.0f)) {
    RequireImageMemory(*context);
    TransformIfWeight(context, kPreOutput, IN_OUT_CHANNEL);
    VEXA_THROW_IF_ERROR(TransformFilter(context, kWeight, IN_OUT_CHANNEL, GPU_IMAGE));
    VEXA_THROW_IF_ERROR(TransformFilter(context, kBias, ARGUMENT, GPU_IMAGE));
    TransformIfWeight(context, kPreCell, IN_OUT_CHANNEL);
  }

  VexaStatus Run(OpContext* context) override {
    VEXA_REQUIRE(InputSize() == kInputCount);
    const Tensor* pre_output = Input(kPreOutput);
    VEXA_REQUIRE(pre_output->dim_size() == 2 && pre_output->dim(1) % 4 == 0,
                 "LSTM hidden units should be a multiple of 4");
    const index_t batch = pre_output->dim(0), units = pre_output->dim(1);
    const index_t width = Input(kInput)->dim(1);
    RequireShape(kInput, {batch, width});
    RequireShape(kWeight, {width + units, kGateCount * units});
    RequireShape(kBias, {kGateCount * units});
    RequireShape(kPreCell, {batch, units});

    Tensor* cell = Output(0);
    Tensor* output = Output(1);
    VEXA_RETURN_IF_ERROR(output->ResizeLike(pre_output));
    VEXA_RETURN_IF_ERROR(cell->ResizeLike(pre_output));
    VEXA_RETURN_IF_ERROR(kernel_.Build(context, "lstmcell", "lstmcell", BuildOptions(DT_FLOAT)));
    return kernel_.Run(context,
                       {.gws = {units / 4, batch},
                        .lws = image::WidestLocalWS(image::LimitsOf(kernel_), 16),
                        .tuning_key = Concat("lstmcell_opencl_kernel", batch, units)},
                       inputs_, forget_bias_, width, units, cell, output);
  }

 private:
  void RequireShape(int input, const Shape& shape) const {
    VEXA_REQUIRE(Input(input)->shape() == shape, "Input ", input, " is ", Input(input)->shape(),
                 " and not ", shape);
  }

  const float forget_bias_;  // added to the forget gate
  OpenclKernel kernel_;
};

}  // namespace
}  // namespace opencl

void RegisterLSTMCell(OpRegistry* registry) {
  registry->Register<opencl::LSTMCellOp>("LSTMCell", RT_OPENCL);
}

}  // namespace vexa::ops
