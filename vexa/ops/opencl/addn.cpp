// "AddN" on the GPU: the sum of two to four tensors of one shape.
#include "vexa/ops/common/op_conditions.h"
#include "vexa/ops/opencl/gpu_op.h"
#include "vexa/ops/opencl/image/pixel_launch.h"
#include "vexa/ops/opencl/image/work_groups.h"

namespace vexa::ops {
namespace opencl {
namespace {

bool HasKernel(size_t input_count) { return input_count >= 2 && input_count <= 4; }

class AddNOp : public Operation {
 public:
  explicit AddNOp(OpConstructContext* context) : Operation(context) {
    RequireImageMemory(*context);
    for (int i = 0; i < debug_def().input_size(); ++i)
      TransformIfWeight(context, i, IN_OUT_CHANNEL);
  }

  VexaStatus Run(OpContext* context) override {
    VEXA_REQUIRE(HasKernel(InputSize()), kUnsupported);
    const Tensor* first = Input(0);
    for (size_t i = 1; i < InputSize(); ++i) {
      VEXA_REQUIRE(inputs_[i]->shape() == first->shape(), "Input 0: ", first->shape(),
                   ", size: ", first->size(), ". Input ", i, ": ", inputs_[i]->shape(),
                   ", size: ", inputs_[i]->size());
    }
    const Nhwc shape(first->shape());
    VEXA_RETURN_IF_ERROR(Output(0)->ResizeLike(first));
    VEXA_RETURN_IF_ERROR(kernel_.Build(context, "addn", "addn",
                                       BuildOptions(DT_FLOAT).Define("INPUT_NUM", InputSize())));
    return kernel_.Run(context,
                       {.gws = {shape.channel_blocks() * shape.width, shape.batch * shape.height},
                        .lws = image::WidestLocalWS(image::LimitsOf(kernel_), 16),
                        .tuning_key = image::ShapeKey("addn_opencl_kernel", shape)},
                       inputs_, Output(0));
  }

 private:
  OpenclKernel kernel_;
};

bool AddNFitsGpu(const OpConditionContext& context) {
  return HasImageOutput(context) && HasKernel(context.operator_def()->input_size());
}

}  // namespace
}  // namespace opencl

void RegisterAddNOpenCL(OpRegistry* registry) {
  opencl::RegisterImageOp<opencl::AddNOp>(registry, "AddN",
                                          opencl::IfDeclared(opencl::AddNFitsGpu));
}

}  // namespace vexa::ops
