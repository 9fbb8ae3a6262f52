// "BatchNorm" and "InstanceNorm" on the GPU. Their further inputs are constants with one value for
// each channel, and they end with an activation.
#include "vexa/ops/common/activation_type.h"
#include "vexa/ops/common/normalization_base.h"
#include "vexa/ops/opencl/gpu_op.h"
#include "vexa/ops/opencl/image/eltwise.h"
#include "vexa/ops/opencl/image/pixel_launch.h"
#include "vexa/ops/opencl/image/reduce.h"

namespace vexa::ops {
namespace opencl {
namespace {

// Starts at 1 because input 0 is the data, which may change with each run.
void TransformParameters(OpConstructContext* context) {
  for (int i = 1; i < context->operator_def()->input_size(); ++i) {
    VEXA_REQUIRE(ConstantInput(*context, i) != nullptr, "Input ", i, " must be a constant.");
    TransformIfWeight(context, i, ARGUMENT);
  }
}

BuildOptions OptionsWith(const ActivationArgs& activation) {
  // The activation is compiled into the program, and the kernels receive just a limit and a
  // coefficient for it at run time. PRELU is refused before any options are made.
  VEXA_REQUIRE(activation.type != PRELU, kPreluIsNotFused);
  BuildOptions options(DT_FLOAT);
  FillActivationBuildOptions(options.mutable_list(), activation.type);
  return options;
}

// Normalizes with given statistics in a single kernel run. When the operator is folded, scale and
// offset are enough; otherwise mean, variance and epsilon follow them.
class BatchNormOp : public BatchNormOpBase {
 public:
  explicit BatchNormOp(OpConstructContext* context)
      : BatchNormOpBase(context), activation_(ReadActivationArgs(*this)) {
    RequireImageMemory(*context);
    TransformParameters(context);
  }

  // This has to agree with TransformParameters, which lays out the inputs after the first as
  // ARGUMENT.
  BufferContentType InputContentType(size_t input_index) const override {
    return input_index == 0 ? IN_OUT_CHANNEL : ARGUMENT;
  }

  VexaStatus Run(OpContext* context) override {
    const Tensor* input = Input(0);
    Tensor* output = Output(0);
    // The rank is checked first because the next line reads the shape as four dimensions.
    RequireRank(*input, 4, "input");
    const Nhwc shape(input->shape());
    KernelArgs parameters = KernelArgs::Of(Scale(shape.channels), Offset(shape.channels));
    // The same test decides these arguments and the FOLDED_CONSTANT macro below. Were they to
    // disagree, the later arguments would land in the wrong positions.
    if (!IsFolded()) {
      parameters.Add(KernelArgs::Of(Mean(shape.channels), Variance(shape.channels), epsilon_));
    }
    VEXA_RETURN_IF_ERROR(output->ResizeLike(input));
    VEXA_RETURN_IF_ERROR(
        kernel_.Build(context, "batch_norm", "batch_norm",
                      OptionsWith(activation_).DefineIf(IsFolded(), "FOLDED_CONSTANT")));
    return kernel_.Run(
        context, image::PixelLaunch(Concat("batch_norm_opencl_kernel", activation_.type), shape),
        input, parameters, output, activation_.limit, activation_.coefficient);
  }

 private:
  const ActivationArgs activation_;
  OpenclKernel kernel_;
};

// Computes its statistics from the data, in four launches: the mean of each plane, the squared
// deviations from it, their mean as the variance, and the normalization. For a plane holding 1 and
// 3 the mean is 2, the squares are 1 and 1, and the variance is 1.
class InstanceNormOp : public InstanceNormOpBase {
 public:
  explicit InstanceNormOp(OpConstructContext* context)
      : InstanceNormOpBase(context), activation_(ReadActivationArgs(*this)) {
    RequireImageMemory(*context);
    // Without affine there is no scale or offset to use, so further inputs are neither checked nor
    // transformed.
    if (affine_) TransformParameters(context);
  }

  VexaStatus Run(OpContext* context) override {
    const Tensor* input = Input(0);
    Tensor* output = Output(0);
    RequireRank(*input, 4, "input");
    VEXA_REQUIRE(!affine_ || InputSize() >= 3,
                 "When affine is true, scale and offset must not be null");
    // One value for each batch and channel: an input of 2 x 8 x 8 x 16 gives 2 x 1 x 1 x 16.
    const Shape one_per_plane = {input->dim(0), 1, 1, input->dim(3)};
    const auto mean = NewScratchTensor(context, input->dtype(), GPU_IMAGE, one_per_plane);
    const auto var = NewScratchTensor(context, input->dtype(), GPU_IMAGE, one_per_plane);

    // The output holds the squared deviations meanwhile.
    VEXA_RETURN_IF_ERROR(reduce_kernel_.Compute(context, input, mean.get()));
    VEXA_RETURN_IF_ERROR(sqr_diff_kernel_.Compute(context, input, mean.get(), output));
    // This must read the squares before Normalize writes the final result over them.
    VEXA_RETURN_IF_ERROR(reduce_kernel_.Compute(context, output, var.get()));

    // Normalize starts again from the input, so the input must still be intact after the squares
    // were written to the output.
    const VexaStatus status = Normalize(context, mean.get(), var.get());
    if (!status.ok()) VEXA_LOG(ERROR) << "InstanceNorm kernel computation failed";
    return status;
  }

 private:
  VexaStatus Normalize(OpContext* context, const Tensor* mean, const Tensor* var) {
    const Nhwc shape(Input(0)->shape());
    // An empty argument list goes with a program built without IN_AFFINE. Both follow affine_,
    // which keeps the later arguments in their places.
    const KernelArgs parameters =
        affine_ ? KernelArgs::Of(Scale(shape.channels), Offset(shape.channels)) : KernelArgs();
    VEXA_RETURN_IF_ERROR(kernel_.Build(context, "instance_norm", "instance_norm",
                                       OptionsWith(activation_).DefineIf(affine_, "IN_AFFINE")));
    const std::string name = Concat("instance_norm_opencl_kernel", affine_, activation_.type);
    return kernel_.Run(context, image::PixelLaunch(name, shape), Input(0), parameters, mean, var,
                       epsilon_, Output(0), activation_.limit, activation_.coefficient,
                       shape.height, shape.channels);
  }

  const ActivationArgs activation_;
  // One kernel serves for the mean and the variance, since both are means over the pixels of a
  // plane.
  image::ReduceKernel reduce_kernel_{ReduceType::MEAN, image::ReduceKernel::kPixelAxes};
  image::EltwiseKernel sqr_diff_kernel_{{.type = EltwiseType::SQR_DIFF}};
  OpenclKernel kernel_;
};

// Turns away operators whose further inputs are not constant vectors, which the constructors could
// not transform. With the data as the only input, just the activation decides.
bool ChannelNormFitsGpu(const OpConditionContext& context) {
  for (int i = 1; i < context.operator_def()->input_size(); ++i) {
    if (!IsConstantVector(context, i)) return false;
  }
  return HasFusableActivation(context);
}

}  // namespace
}  // namespace opencl

void RegisterBatchNormOpenCL(OpRegistry* registry) {
  opencl::RegisterImageOp<opencl::BatchNormOp>(registry, "BatchNorm", opencl::ChannelNormFitsGpu);
}

void RegisterInstanceNormOpenCL(OpRegistry* registry) {
  opencl::RegisterImageOp<opencl::InstanceNormOp>(registry, "InstanceNorm",
                                                  opencl::ChannelNormFitsGpu);
}

}  // namespace vexa::ops
