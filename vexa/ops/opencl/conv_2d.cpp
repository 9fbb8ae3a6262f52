// "Conv2D" and "DepthwiseConv2d" on the GPU. Inputs: the data, the filter and an optional bias.
#include "vexa/ops/opencl/buffer/conv_2d.h"

#include "vexa/ops/common/conv_pool_2d_base.h"
#include "vexa/ops/opencl/gpu_op.h"
#include "vexa/ops/opencl/image/conv_2d.h"
#include "vexa/ops/opencl/image/depthwise_conv2d.h"
#include "vexa/ops/opencl/image/winograd_conv2d.h"

namespace vexa::ops {
namespace opencl {
namespace {

constexpr int kFilter = 1, kBias = 2;

// Holds what both convolutions share and leaves the choice of kernel to the subclass. Each
// subclass constructor must call Use, because Run goes through kernel_ and InputContentType
// answers from filter_type_, and this constructor sets neither.
class ConvolutionOp : public ConvPool2dOpBase {
 public:
  explicit ConvolutionOp(OpConstructContext* context)
      : ConvPool2dOpBase(context), activation_(ReadActivationArgs(*this)) {
    // The data and the bias have the same layout for every kernel, so they can be transformed at
    // once. The filter waits for Use, as its layout depends on the kernel.
    TransformIfWeight(context, 0, IN_OUT_CHANNEL);
    TransformIfWeight(context, kBias, ARGUMENT);
  }

  VexaStatus Run(OpContext* context) override {
    // The output is passed unsized, since the kernel sizes it from the geometry. A missing bias
    // arrives as null.
    return kernel_->Compute(
        context, {Input(0), Input(kFilter), OptionalInput(kBias), activation_, Output(0)}, window_);
  }

  BufferContentType InputContentType(size_t input_index) const override {
    if (input_index == kFilter) return filter_type_;
    return input_index == kBias ? ARGUMENT : IN_OUT_CHANNEL;
  }

 protected:
  // Takes a kernel, and brings the filter into the layout that it reads.
  void Use(std::unique_ptr<ConvKernel> kernel, OpConstructContext* context,
           BufferContentType filter_type, int wino_block_size = 0) {
    kernel_ = std::move(kernel);
    filter_type_ = filter_type;
    TransformIfWeight(context, kFilter, filter_type, wino_block_size);
  }

 private:
  const ActivationArgs activation_;
  std::unique_ptr<ConvKernel> kernel_;
  BufferContentType filter_type_;
};

// Picks among three kernels at construction: the buffer one, Winograd on images, or the plain one
// on images. Memory is tested first, so Winograd is not considered for buffers.
class Conv2DOp : public ConvolutionOp {
 public:
  explicit Conv2DOp(OpConstructContext* context) : ConvolutionOp(context) {
    if (GpuMemoryType(*context) == GPU_BUFFER) {
      Use(std::make_unique<buffer::Conv2dKernel>(), context, CONV2D_FILTER);
    } else if (const int block_size = WinogradBlockSize(*context); block_size != 0) {
      // The kernel and the filter's transformation must get the same block size, or the kernel
      // would read a filter laid out for another one.
      Use(std::make_unique<image::WinogradConv2dKernel>(block_size), context, WINOGRAD_FILTER,
          block_size);
    } else {
      Use(std::make_unique<image::Conv2dKernel>(), context, CONV2D_FILTER);
    }
  }

 private:
  // 0 unless the model asks for the method, the filter is a constant, and the output is declared.
  int WinogradBlockSize(const OpConstructContext& context) const {
    // Not const, because the applicability test takes its address and may change it. The value
    // returned is the one left after that call, which need not be the model's argument.
    int block_size = GetOptionalArg("wino_block_size", 0);
    const Tensor* filter = ConstantInput(context, kFilter);
    // The order of these tests matters: the filter must be known to exist before its shape is
    // read, and an output shape must be declared before the first is taken. A block size of 3
    // fails at once and leads to the plain kernel.
    const bool applies = (block_size == 2 || block_size == 4) && filter != nullptr &&
                         debug_def().output_shape_size() > 0 &&
                         image::IsWinogradApplicable(
                             MaxImageSize(context.runtime()), filter->shape(),
                             ToShape(debug_def().output_shape(0).dims()), window_, &block_size);
    return applies ? block_size : 0;
  }
};

// Chooses by memory alone, and the filter has the same layout either way.
class DepthwiseConv2dOp : public ConvolutionOp {
 public:
  explicit DepthwiseConv2dOp(OpConstructContext* context) : ConvolutionOp(context) {
    if (GpuMemoryType(*context) == GPU_BUFFER) {
      Use(std::make_unique<buffer::DepthwiseConv2dKernel>(), context, DW_CONV2D_FILTER);
    } else {
      Use(std::make_unique<image::DepthwiseConv2dKernel>(), context, DW_CONV2D_FILTER);
    }
  }
};

// Memory plays no part in this test, as the constructors have a kernel for buffers and for images
// alike.
bool ConvolutionFitsGpu(const OpConditionContext& context) { return HasFusableActivation(context); }

}  // namespace
}  // namespace opencl

// Registers the operator and its placement test separately, not through RegisterImageOp, since it
// also runs on buffers.
void RegisterConv2DOpenCL(OpRegistry* registry) {
  registry->Register<opencl::Conv2DOp>("Conv2D", RT_OPENCL);
  RegisterPlacer(registry, "Conv2D", opencl::ConvolutionFitsGpu);
}

void RegisterDepthwiseConv2dOpenCL(OpRegistry* registry) {
  registry->Register<opencl::DepthwiseConv2dOp>("DepthwiseConv2d", RT_OPENCL);
  RegisterPlacer(registry, "DepthwiseConv2d", opencl::ConvolutionFitsGpu);
}

}  // namespace vexa::ops
