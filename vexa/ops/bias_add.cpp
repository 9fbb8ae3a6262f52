/*
 * Registers the "BiasAdd" operation, whose `Run` checks the rank of the bias, decides whether the
 * channels come second, and leaves the addition and the returned status to a delegator created
 * once with the operation.
 */
#include "vexa/ops/delegator/bias_add.h"

#include "vexa/core/registry/ops_registry.h"

namespace vexa::ops {
namespace {

// Inputs: the data and the bias.
class BiasAddOp : public Operation {
 public:
  explicit BiasAddOp(OpConstructContext* context)
      : Operation(context),
        has_data_format_(GetOptionalArg("has_data_format", 0) != 0),
        bias_add_(delegator::Create<delegator::BiasAdd>(context)) {}

  VexaStatus Run(OpContext* context) override {
    const Tensor* input = Input(0);
    const Tensor* bias = Input(1);
    VEXA_REQUIRE(bias->dim_size() == 1 || bias->dim_size() == 2,
                 "bias must be 1 or 2 dimensionals for caffe.", bias->dim_size(), bias->shape());
    // Either the argument or the tensor's own format is enough, so a zero argument does not rule
    // NCHW out. Inputs that are not 4D never count as NCHW.
    const bool is_nchw =
        input->dim_size() == 4 && (has_data_format_ || input->data_format() == DataFormat::NCHW);
    return bias_add_->Compute(context, input, bias, Output(0), is_nchw);
  }

 private:
  const bool has_data_format_;
  std::unique_ptr<delegator::BiasAdd> bias_add_;
};

}  // namespace

void RegisterBiasAdd(OpRegistry* registry) { registry->Register<BiasAddOp>("BiasAdd"); }

}  // namespace vexa::ops
