// "ExtractImagePatches" on the GPU, which copies whole pixels of four channels.
#include "vexa/ops/common/op_conditions.h"
#include "vexa/ops/common/output_shapes.h"
#include "vexa/ops/opencl/gpu_op.h"
#include "vexa/runtimes/opencl/core/opencl_kernel.h"

namespace vexa::ops {
namespace opencl {
namespace {

class ExtractImagePatchesOp : public ExtractImagePatchesOpBase {
 public:
  explicit ExtractImagePatchesOp(OpConstructContext* context) : ExtractImagePatchesOpBase(context) {
    RequireImageMemory(*context);
  }

  VexaStatus Run(OpContext* context) override {
    const Tensor* input = Input(0);
    Tensor* output = Output(0);
    VEXA_REQUIRE(!window_.is_dilated(),
                 "ExtractImagePatches opencl kernel not support dilation yet");
    VEXA_REQUIRE(input->dim(3) % 4 == 0, "Only support channel % 4 == 0");
    const auto [output_shape, padding] = Geometry(*input, DataFormat::NHWC);
    VEXA_RETURN_IF_ERROR(output->Resize(output_shape));
    VEXA_RETURN_IF_ERROR(kernel_.Build(context, "extract_image_patches", "extract_image_patches",
                                       BuildOptions(CopyingType(*input, *output))));

    const Nhwc in(input->shape()), out(output_shape);
    return kernel_.Run(context,
                       {.gws = out.pixel_grid(),
                        .tuning_key = Concat("extract_image_patches_opencl_kernel_", out.batch,
                                             out.height, out.width, out.channels)},
                       input, in.height, in.width, out.height, padding.height / 2,
                       padding.width / 2, window_.strides.height, window_.strides.width,
                       kernel_size_.height, kernel_size_.width, output);
  }

 private:
  OpenclKernel kernel_;
};

bool PatchesFitGpu(const OpConditionContext& context) {
  const OperatorDef& def = *context.operator_def();
  if (!DeclaresOutputShapes(def)) return true;
  const auto& dims = def.output_shape(0).dims();
  const index_t taps =
      ToHeightWidth(ProtoArgHelper::GetRepeatedArgs<int>(def, "kernels"), "kernels").area();
  if (dims.size() != 4 || taps <= 0 || dims[3] / taps % 4 != 0) return false;
  if (ReadWindowArgs(def).is_dilated()) return false;
  return context.runtime()->GetRuntimeType() != RT_OPENCL ||
         dims[2] * dims[3] / 4 <= MaxImageSize(context.runtime()).width;
}

}  // namespace
}  // namespace opencl

void RegisterExtractImagePatchesOpenCL(OpRegistry* registry) {
  opencl::RegisterImageOp<opencl::ExtractImagePatchesOp>(registry, "ExtractImagePatches",
                                                         opencl::PatchesFitGpu);
}

}  // namespace vexa::ops
