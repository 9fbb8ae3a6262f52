// "Reduce" and "SqrDiffMean" on the GPU.
#include "vexa/ops/common/op_conditions.h"
#include "vexa/ops/opencl/gpu_op.h"
#include "vexa/ops/opencl/image/reduce.h"

namespace vexa::ops {
namespace opencl {
namespace {

class OpenclReduceOp : public ReduceOpBase {
 public:
  // The type and the axes come from the base class, which is constructed before kernel_ and so can
  // supply its arguments.
  explicit OpenclReduceOp(OpConstructContext* context)
      : ReduceOpBase(context), kernel_(reduce_type_, axis_) {
    RequireImageMemory(*context);
  }

  VexaStatus Run(OpContext* context) override {
    Validate();
    return kernel_.Compute(context, Input(0), Output(0));
  }

 private:
  image::ReduceKernel kernel_;
};

// The kernel keeps the reduced axes, and takes any of them.
bool ReduceFitsGpu(const OpConditionContext& context) {
  // A missing "keepdims" counts as false and keeps the operator off the GPU.
  return ProtoArgHelper::GetOptionalArg(*context.operator_def(), "keepdims", false) &&
         HasImageInput(context);
}

// The variance of each channel about the value that input 1, (N, 1, 1, C), holds for it.
class SqrDiffMeanOp : public Operation {
 public:
  explicit SqrDiffMeanOp(OpConstructContext* context) : Operation(context) {
    RequireImageMemory(*context);
    // Either input may be a constant, which then has to be turned into an image as well.
    for (const int input : {0, 1}) TransformIfWeight(context, input, IN_OUT_CHANNEL);
  }

  VexaStatus Run(OpContext* context) override {
    const Tensor* input0 = Input(0);
    const Tensor* input1 = Input(1);
    VEXA_REQUIRE(input0->dim_size() == 4 && input1->dim_size() == 4,
                 "SqrDiffMean gpu only support 4-dim input");
    const Nhwc in(input0->shape());
    const Shape output_shape = {in.batch, 1, 1, in.channels};
    // Input 1 must have exactly the output's shape, with height and width of 1, so one comparison
    // checks all four axes.
    VEXA_REQUIRE(input1->shape() == output_shape, "inputs dims N and C should be the same.");
    VEXA_RETURN_IF_ERROR(Output(0)->Resize(output_shape));
    VEXA_RETURN_IF_ERROR(
        kernel_.Build(context, "sqrdiff_mean", "sqrdiff_mean", BuildOptions(DT_FLOAT)));

    // Must follow Build, since the wave size and the largest group are asked of the built kernel.
    const index_t group_size = GroupSize();
    // A group of 64 becomes 4 x 16 and one of 2 becomes 2 x 1. A size that is no multiple of 4 is
    // rounded down: 30 gives 4 x 7.
    const index_t columns = std::min<index_t>(group_size, 4), rows = group_size / columns;
    // The first two axes of the grid equal those of the group, so each group handles one channel
    // block of one batch entry. Its local memory has a pixel of four floats per item: 64 items
    // take 1024 bytes.
    return kernel_.Run(
        context,
        {.gws = {columns, rows, in.channel_blocks() * in.batch}, .lws = {columns, rows, 1}}, input0,
        input1, LocalMemory{group_size * kPixelBytes}, in.height, in.width, in.channels, Output(0));
  }

 private:
  static constexpr index_t kPixelBytes = 4 * sizeof(float);

  // The work items that share a channel block's pixels: on Adreno, one wave.
  index_t GroupSize() const {
    // The default stands in on other GPUs and where no wave size is reported. The kernel's own
    // limit caps either value.
    constexpr index_t kDefaultSize = 64;
    const index_t wave = kernel_.gpu_type() == GPUType::QUALCOMM_ADRENO ? kernel_.wave_size() : 0;
    return std::min(wave > 0 ? wave : kDefaultSize, kernel_.max_work_group_size());
  }

  OpenclKernel kernel_;
};

// Only the ranks are tested here; that N and C agree is left to Run.
bool SqrDiffMeanFitsGpu(const OpConditionContext& context) {
  return InputMayHaveRank(context, 0, 4) && InputMayHaveRank(context, 1, 4);
}

}  // namespace
}  // namespace opencl

void RegisterReduceOpenCL(OpRegistry* registry) {
  opencl::RegisterImageOp<opencl::OpenclReduceOp>(registry, "Reduce",
                                                  IfDeclared(opencl::ReduceFitsGpu));
}

void RegisterSqrDiffMeanOpenCL(OpRegistry* registry) {
  opencl::RegisterImageOp<opencl::SqrDiffMeanOp>(registry, "SqrDiffMean",
                                                 opencl::SqrDiffMeanFitsGpu);
}

}  // namespace vexa::ops
