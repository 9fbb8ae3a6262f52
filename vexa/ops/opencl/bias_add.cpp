// "BiasAdd" on the GPU. Inputs: the data (N, H, W, C) and the bias, (C) or (N, C).
#include "vexa/ops/common/op_conditions.h"
#include "vexa/ops/opencl/gpu_op.h"
#include "vexa/runtimes/opencl/core/opencl_kernel.h"

namespace vexa::ops {
namespace opencl {
namespace {

// Index of the bias input.
constexpr int kBias = 1;

class BiasAddOp : public Operation {
 public:
  explicit BiasAddOp(OpConstructContext* context)
      : Operation(context), has_data_format_(GetOptionalArg("has_data_format", true)) {
    RequireImageMemory(*context);
    // In the layout of an activation, a matrix has one row of pixels for each batch entry.
    if (const Tensor* bias = ConstantInput(*context, kBias)) {
      TransformIfWeight(context, kBias, bias->dim_size() == 2 ? IN_OUT_CHANNEL : ARGUMENT);
    }
  }

  VexaStatus Run(OpContext* context) override {
    const Tensor* input = Input(0);
    const Tensor* bias = Input(kBias);
    Tensor* output = Output(0);
    VEXA_REQUIRE(input->dim_size() == 4 && has_data_format_,
                 "gpu only support biasadd for 4-dimensional NHWC format tensor");
    VEXA_REQUIRE(bias->dim_size() == 1 || bias->dim_size() == 2,
                 "bias must be 1-dimensional or 2-dimensional for caffee. ", bias->shape());
    const Nhwc shape(input->shape());
    const bool per_entry = bias->dim_size() == 2;
    // An input of (2, 4, 4, 8) takes a bias of (8), shared by both batch entries, or of (2, 8),
    // with a row for each entry. The rank was checked above, so dim(0) and back() both exist.
    VEXA_REQUIRE(
        bias->shape().back() == shape.channels && (!per_entry || bias->dim(0) == shape.batch),
        "The bias ", bias->shape(), " does not suit the input ", input->shape());

    VEXA_RETURN_IF_ERROR(output->ResizeLike(input));
    VEXA_RETURN_IF_ERROR(kernel_.Build(context, "bias_add", "bias_add", BuildOptions(DT_FLOAT)));
    // Zero stands for a bias shared by all entries. Otherwise the kernel gets the height of one
    // image, which relates a row of pixels to its batch entry: at height 4, row 9 belongs to entry
    // 2.
    const index_t bias_height = per_entry ? shape.height : 0;
    return kernel_.Run(context, {.gws = shape.pixel_grid()}, bias_height, input, bias, output);
  }

 private:
  const bool has_data_format_;
  OpenclKernel kernel_;
};

// A vector bias must be constant, since only then does the constructor lay it out as an ARGUMENT.
// A matrix may also be computed at run time, because it uses the layout of an activation. Without
// an image output the op is declined and the reason is logged.
bool BiasAddFitsGpu(const OpConditionContext& context) {
  if (HasImageOutput(context)) {
    return IsConstantVector(context, kBias) || InputMayHaveRank(context, kBias, 2);
  }
  const OperatorDef& def = *context.operator_def();
  VEXA_LOG(INFO) << "BiasAdd only support cpu, has_data_format="
                 << ProtoArgHelper::GetOptionalArg(def, "has_data_format", 0)
                 << ", op->output_shape(0).dims_size()=" << def.output_shape(0).dims_size();
  return false;
}

}  // namespace
}  // namespace opencl

void RegisterBiasAddOpenCL(OpRegistry* registry) {
  opencl::RegisterImageOp<opencl::BiasAddOp>(registry, "BiasAdd",
                                             IfDeclared(opencl::BiasAddFitsGpu));
}

}  // namespace vexa::ops
