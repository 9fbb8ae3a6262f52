// "Pad" on the GPU, which pads height and width only.
#include "vexa/ops/common/pad_base.h"
#include "vexa/ops/opencl/gpu_op.h"
#include "vexa/runtimes/opencl/core/opencl_kernel.h"

namespace vexa::ops {
namespace opencl {
namespace {

constexpr int kHeightAxis = 1, kWidthAxis = 2;

bool PadsOnlyTheImage(const std::vector<int>& paddings) {
  return paddings.size() == 8 && paddings[0] == 0 && paddings[1] == 0 && paddings[6] == 0 &&
         paddings[7] == 0;
}

class OpenclPadOp : public PadOpBase {
 public:
  explicit OpenclPadOp(OpConstructContext* context) : PadOpBase(context) {
    RequireImageMemory(*context);
    VEXA_REQUIRE(PadsOnlyTheImage(paddings_), "Vexa only support height/width dimension now");
  }

  VexaStatus Run(OpContext* context) override {
    const Tensor* input = Input(0);
    Tensor* output = Output(0);
    const Shape output_shape = PaddedShape(*input, /*mirrors_whole_axis=*/true);
    VEXA_RETURN_IF_ERROR(output->Resize(output_shape));
    VEXA_RETURN_IF_ERROR(kernel_.Build(
        context, "pad", "pad",
        BuildOptions(input->dtype()).Define("PAD_TYPE", static_cast<index_t>(type_))));

    const Nhwc in(input->shape()), out(output_shape);
    const KernelArgs fill =
        type_ == PadType::CONSTANT ? KernelArgs::Of(constant_value_) : KernelArgs();
    return kernel_.Run(
        context,
        {.gws = out.pixel_grid(),
         .tuning_key = Concat("pad", out.batch, out.height, out.width, out.channels)},
        input, output, fill, in.height, in.width, out.height, before(kHeightAxis),
        before(kWidthAxis));
  }

 private:
  OpenclKernel kernel_;
};

bool PadFitsGpu(const OpConditionContext& context) {
  return PadsOnlyTheImage(
      ProtoArgHelper::GetRepeatedArgs<int>(*context.operator_def(), "paddings"));
}

}  // namespace
}  // namespace opencl

void RegisterPadOpenCL(OpRegistry* registry) {
  opencl::RegisterImageOp<opencl::OpenclPadOp>(registry, "Pad", opencl::PadFitsGpu);
}

}  // namespace vexa::ops
