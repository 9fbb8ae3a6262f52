// "Pooling" on the GPU.
#include "vexa/ops/opencl/buffer/pooling.h"

#include "vexa/ops/opencl/gpu_op.h"
#include "vexa/ops/opencl/image/pooling.h"

namespace vexa::ops {
namespace opencl {
namespace {

class OpenclPoolingOp : public PoolingOpBase {
 public:
  // The memory type is settled once, here, so Run needs no branch: both kernels stand behind the
  // same interface.
  explicit OpenclPoolingOp(OpConstructContext* context) : PoolingOpBase(context) {
    if (GpuMemoryType(*context) == GPU_IMAGE) {
      kernel_ = std::make_unique<image::PoolingKernel>();
    } else {
      kernel_ = std::make_unique<buffer::PoolingKernel>();
    }
  }

  VexaStatus Run(OpContext* context) override {
    // The padding follows from the input's shape, so it is worked out on each run.
    const auto [output_shape, padding] = Geometry(*Input(0), DataFormat::NHWC);
    Tensor* output = Output(0);
    // Compute expects an output that already has its shape, so this must come first.
    VEXA_RETURN_IF_ERROR(output->Resize(output_shape));
    return kernel_->Compute(
        context, Input(0),
        {pooling_type_, kernel_size_, window_.strides, window_.dilations, padding}, output);
  }

 private:
  std::unique_ptr<PoolingKernel> kernel_;
};

}  // namespace
}  // namespace opencl

// Registered for the runtime directly, as the class serves both images and buffers.
void RegisterPoolingOpenCL(OpRegistry* registry) {
  registry->Register<opencl::OpenclPoolingOp>("Pooling", RT_OPENCL);
}

}  // namespace vexa::ops
