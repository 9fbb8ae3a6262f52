// "Pad" on the GPU. Pads of height and width copy whole pixels; a pad of the batch or the channels
// goes lane by lane.
#include "vexa/ops/common/pad_base.h"
#include "vexa/ops/opencl/gpu_op.h"
#include "vexa/ops/opencl/image/pixel_launch.h"
#include "vexa/runtimes/opencl/core/opencl_kernel.h"

namespace vexa::ops {
namespace opencl {
namespace {

constexpr int kBatchAxis = 0, kHeightAxis = 1, kWidthAxis = 2, kChannelAxis = 3;

class OpenclPadOp : public PadOpBase {
 public:
  explicit OpenclPadOp(OpConstructContext* context) : PadOpBase(context) {
    RequireImageMemory(*context);
  }

  VexaStatus Run(OpContext* context) override {
    const Tensor* input = Input(0);
    Tensor* output = Output(0);
    const Shape output_shape = PaddedShape(*input, /*mirrors_whole_axis=*/true);
    VEXA_RETURN_IF_ERROR(output->Resize(output_shape));
    const bool whole_pixels = PadsOnlyTheImage();
    const char* kernel_name = whole_pixels ? "pad" : "pad_lanes";
    VEXA_RETURN_IF_ERROR(kernel_.Build(
        context, "pad", kernel_name,
        BuildOptions(input->dtype()).Define("PAD_TYPE", static_cast<index_t>(type_))));

    const Nhwc in(input->shape()), out(output_shape);
    const KernelArgs fill =
        type_ == PadType::CONSTANT ? KernelArgs::Of(constant_value_) : KernelArgs();
    const Launch launch = image::PixelLaunch(kernel_name, out);
    if (whole_pixels) {
      return kernel_.Run(context, launch, input, output, fill, in.height, in.width, out.height,
                         before(kHeightAxis), before(kWidthAxis));
    }
    return kernel_.Run(context, launch, input, output, fill, in.batch, in.height, in.width,
                       in.channels, out.height, out.channels, before(kBatchAxis),
                       before(kHeightAxis), before(kWidthAxis), before(kChannelAxis));
  }

 private:
  bool PadsOnlyTheImage() const {
    return before(kBatchAxis) == 0 && after(kBatchAxis) == 0 && before(kChannelAxis) == 0 &&
           after(kChannelAxis) == 0;
  }

  OpenclKernel kernel_;  // the paddings choose one of the program's kernels for good
};

}  // namespace
}  // namespace opencl

void RegisterPadOpenCL(OpRegistry* registry) {
  opencl::RegisterImageOp<opencl::OpenclPadOp>(registry, "Pad");
}

}  // namespace vexa::ops
