// "ExtractImagePatches" on the GPU.
#include "vexa/ops/common/op_conditions.h"
#include "vexa/ops/common/output_shapes.h"
#include "vexa/ops/opencl/dilation_options.h"
#include "vexa/ops/opencl/gpu_op.h"
#include "vexa/runtimes/opencl/core/opencl_kernel.h"

namespace vexa::ops {
namespace opencl {
namespace {

// Geometry of the base gives the output shape and the padding for an NHWC input, and Run hands
// both to a single launch with one work item for each output pixel. The program depends on the
// dilations and on the input's channels, the launch arguments on the rest of the window.
class ExtractImagePatchesOp : public ExtractImagePatchesOpBase {
 public:
  explicit ExtractImagePatchesOp(OpConstructContext* context) : ExtractImagePatchesOpBase(context) {
    RequireImageMemory(*context);
  }

  VexaStatus Run(OpContext* context) override {
    const Tensor* input = Input(0);
    Tensor* output = Output(0);
    const auto [output_shape, padding] = Geometry(*input, DataFormat::NHWC);
    // The output needs its shape before Options and the launch use it.
    VEXA_RETURN_IF_ERROR(output->Resize(output_shape));
    VEXA_RETURN_IF_ERROR(kernel_.Build(context, "extract_image_patches", "extract_image_patches",
                                       Options(*input, *output)));

    const Nhwc in(input->shape()), out(output_shape);
    // Half of each padding goes to the program, rounded down: a height padding of 3 is passed as
    // 1.
    return kernel_.Run(context,
                       {.gws = out.pixel_grid(),
                        .tuning_key = ShapeKey("extract_image_patches_opencl_kernel_", out)},
                       input, in.height, in.width, out.height, padding.height / 2,
                       padding.width / 2, window_.strides.height, window_.strides.width,
                       kernel_size_.height, kernel_size_.width, output);
  }

 private:
  BuildOptions Options(const Tensor& input, const Tensor& output) const {
    BuildOptions options =
        WithDilations(BuildOptions(CopyingType(input, output)), window_.dilations);
    // Whole pixels are copied unless the input's channels leave its last pixel partly empty.
    const index_t channels = input.dim(3);
    // Six channels take two pixels and leave two places empty, so IN_CHANNELS is 6. Eight channels
    // fill both pixels and define nothing.
    if (channels % 4 != 0) options.Define("IN_CHANNELS", channels);
    return options;
  }

  OpenclKernel kernel_;
};

// The output must fit the width of an image, which holds four channels in a pixel: 100 columns of
// 27 channels take 100 * 7 = 700 pixels. The device is asked for its limit only under an OpenCL
// runtime; under another, four axes are enough.
bool PatchesFitGpu(const OpConditionContext& context) {
  const auto& dims = context.operator_def()->output_shape(0).dims();
  if (dims.size() != 4) return false;
  return context.runtime()->GetRuntimeType() != RT_OPENCL ||
         dims[2] * RoundUpDiv(dims[3], 4) <= MaxImageSize(context.runtime()).width;
}

}  // namespace
}  // namespace opencl

// IfDeclared guards the rule, which reads output_shape(0) without a test that there is one.
void RegisterExtractImagePatchesOpenCL(OpRegistry* registry) {
  opencl::RegisterImageOp<opencl::ExtractImagePatchesOp>(registry, "ExtractImagePatches",
                                                         IfDeclared(opencl::PatchesFitGpu));
}

}  // namespace vexa::ops
