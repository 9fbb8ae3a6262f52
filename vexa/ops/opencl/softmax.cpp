// "Softmax" on the GPU, on images and on buffers.
#include "vexa/core/registry/ops_registry.h"
#include "vexa/ops/opencl/image/work_groups.h"
#include "vexa/runtimes/opencl/core/opencl_kernel.h"

namespace vexa::ops {
namespace {

// Over the last axis of an (N, C) or (N, H, W, C) tensor.
class SoftmaxOp : public Operation {
 public:
  // The flag picks no path here: Build turns it into the USE_LOG define, for the image and the
  // buffer program alike.
  explicit SoftmaxOp(OpConstructContext* context)
      : Operation(context), use_log_(GetOptionalArg("use_log", false)) {}

  VexaStatus Run(OpContext* context) override {
    const Tensor* input = Input(0);
    Tensor* output = Output(0);
    const Nhwc shape(input->shape());
    VEXA_RETURN_IF_ERROR(output->ResizeLike(input));
    Launch launch = {.gws = shape.pixel_grid(),
                     .tuning_key = ShapeKey("softmax_opencl_kernel", shape)};

    // The output's memory decides the variant; the input's is not tested.
    if (output->memory_type() == GPU_IMAGE) {
      VEXA_RETURN_IF_ERROR(Build(context, "softmax", BuildOptions(DT_FLOAT)));
      // The local size is derived from limits read off kernel_, so Build has to come first.
      launch.lws = opencl::image::SoftmaxLocalWS(opencl::image::LimitsOf(kernel_), launch.gws);
      // The lanes of the last four-channel block that hold no channel: 10 channels in 3 blocks
      // leave 4 * 3 - 10 = 2.
      const index_t remain_channels = 4 * shape.channel_blocks() - shape.channels;
      return kernel_.Run(context, launch, input, shape.channels, remain_channels, output);
    }
    VEXA_RETURN_IF_ERROR(
        Build(context, "softmax_buffer", BuildOptions(input->dtype(), output->dtype())));
    launch.lws = {4, 4, 4};
    launch.output_buffer = output;
    return kernel_.Run(context, launch, input, shape.channels, output);
  }

 private:
  // Both programs name their entry point "softmax" and share kernel_, so one op object holds one
  // variant's kernel at a time.
  VexaStatus Build(OpContext* context, const char* program, BuildOptions options) {
    return kernel_.Build(context, program, "softmax", options.DefineIf(use_log_, "USE_LOG"));
  }

  const bool use_log_;
  OpenclKernel kernel_;
};

}  // namespace

void RegisterSoftmaxOpenCL(OpRegistry* registry) {
  registry->Register<SoftmaxOp>("Softmax", RT_OPENCL);
}

}  // namespace vexa::ops
