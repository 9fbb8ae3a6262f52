// "AddN" on the GPU: the sum of one or more tensors of one shape. A launch adds up to four images,
// so more inputs are summed in passes: the first adds four inputs, and each later one the sum so
// far and up to three more.
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "vexa/ops/common/op_conditions.h"
#include "vexa/ops/opencl/gpu_op.h"
#include "vexa/ops/opencl/image/pixel_launch.h"
#include "vexa/ops/opencl/image/work_groups.h"

namespace vexa::ops {
namespace opencl {
namespace {

constexpr size_t kImagesPerPass = 4;

size_t PassCount(size_t inputs) {
  if (inputs <= kImagesPerPass) return 1;
  return 1 + RoundUpDiv(inputs - kImagesPerPass, kImagesPerPass - 1);
}

class AddNOp : public Operation {
 public:
  explicit AddNOp(OpConstructContext* context) : Operation(context) {
    RequireImageMemory(*context);
    for (int i = 0; i < debug_def().input_size(); ++i)
      TransformIfWeight(context, i, IN_OUT_CHANNEL);
  }

  VexaStatus Run(OpContext* context) override {
    const Tensor* first = Input(0);
    for (size_t i = 1; i < InputSize(); ++i) {
      VEXA_REQUIRE(inputs_[i]->shape() == first->shape(), "Input 0: ", first->shape(),
                   ", size: ", first->size(), ". Input ", i, ": ", inputs_[i]->shape(),
                   ", size: ", inputs_[i]->size());
    }
    Tensor* output = Output(0);
    VEXA_RETURN_IF_ERROR(output->ResizeLike(first));

    // The last pass writes the output. Before it the sum so far goes back and forth between two
    // scratch images, so that no pass reads the image that it writes, and stays in float there, as
    // the CPU keeps it.
    const size_t count = PassCount(InputSize());
    std::array<std::unique_ptr<Tensor>, 2> partial_sums;
    for (size_t i = 0; i + 1 < count && i < partial_sums.size(); ++i) {
      partial_sums[i] = NewScratchTensor(context, DT_FLOAT, GPU_IMAGE, first->shape());
    }
    std::vector<const Tensor*> addends;
    auto next_input = inputs_.begin();
    for (size_t pass = 0; pass < count; ++pass) {
      const size_t taken =
          std::min<size_t>(kImagesPerPass - addends.size(), inputs_.end() - next_input);
      addends.insert(addends.end(), next_input, next_input + taken);
      next_input += taken;
      Tensor* sum = pass + 1 == count ? output : partial_sums[pass % 2].get();
      VEXA_RETURN_IF_ERROR(Sum(context, &kernels_[pass + 1 == count], addends, sum));
      addends = {sum};
    }
    return VEXA_SUCCESS;
  }

 private:
  static VexaStatus Sum(OpContext* context, OpenclKernel* kernel,
                        const std::vector<const Tensor*>& addends, Tensor* sum) {
    VEXA_RETURN_IF_ERROR(kernel->Build(
        context, "addn", "addn", BuildOptions(DT_FLOAT).Define("INPUT_NUM", std::ssize(addends))));
    const Nhwc shape(sum->shape());
    return kernel->Run(context,
                       {.gws = {shape.channel_blocks() * shape.width, shape.batch * shape.height},
                        .lws = image::WidestLocalWS(image::LimitsOf(*kernel), 16),
                        .tuning_key = ShapeKey("addn_opencl_kernel", shape)},
                       addends, sum);
  }

  // Every pass but the last adds four images, and the last as many as are left.
  std::array<OpenclKernel, 2> kernels_;
};

bool AddNFitsGpu(const OpConditionContext& context) { return HasImageOutput(context); }

}  // namespace
}  // namespace opencl

void RegisterAddNOpenCL(OpRegistry* registry) {
  opencl::RegisterImageOp<opencl::AddNOp>(registry, "AddN", IfDeclared(opencl::AddNFitsGpu));
}

}  // namespace vexa::ops
