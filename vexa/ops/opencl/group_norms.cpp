// "MVNorm", "GroupNorm" and "LpNorm" on the GPU. They divide an image into groups of values, and
// normalize each by its own statistics.
#include "vexa/ops/common/normalization_base.h"
#include "vexa/ops/opencl/gpu_op.h"
#include "vexa/ops/opencl/image/mvnorm.h"
#include "vexa/ops/opencl/image/pixel_launch.h"

namespace vexa::ops {
namespace opencl {
namespace {

using image::MeanType;

// The base reads the arguments before kernel_ is built from them. The 0 stands in the place of the
// group count, which GroupNormOp fills and neither of the two modes here has a use for.
class OpenclMVNormOp : public MVNormOpBase {
 public:
  explicit OpenclMVNormOp(OpConstructContext* context)
      : MVNormOpBase(context),
        kernel_(normalize_variance_,
                across_channels_ ? MeanType::ACROSS_CHANNELS : MeanType::SINGLE_CHANNEL, 0, eps_) {
    RequireImageMemory(*context);
  }

  VexaStatus Run(OpContext* context) override {
    return kernel_.Compute(context, Input(0), Output(0));
  }

 private:
  image::MVNormKernel kernel_;
};

// Unlike MVNorm, this one has the variance normalized in every case, and takes the number of
// groups from the base.
class GroupNormOp : public GroupNormOpBase {
 public:
  explicit GroupNormOp(OpConstructContext* context)
      : GroupNormOpBase(context), kernel_(true, MeanType::GROUP_CHANNELS, group_num_, epsilon_) {
    RequireImageMemory(*context);
  }

  VexaStatus Run(OpContext* context) override {
    return kernel_.Compute(context, Input(0), Output(0));
  }

 private:
  image::MVNormKernel kernel_;
};

// A group must consist of whole pixels of four channels.
bool GroupNormFitsGpu(const OpConditionContext& context) {
  const Shape shape = DeclaredOutputShape(context);
  const int groups = ProtoArgHelper::GetOptionalArg(*context.operator_def(), "group_num",
                                                    GroupNormOpBase::kDefaultGroups);
  // The order matters: the rank is tested before shape[3] is read, and the groups before they
  // divide. 32 channels in 4 groups make 8 each and pass; 24 make 6 and fail. 8 channels in 32
  // groups would give 0, which is a multiple of 4, so the test for at least one channel per group
  // is needed as well.
  return shape.size() == 4 && groups > 0 && shape[3] >= groups && shape[3] / groups % 4 == 0;
}

// Whether a norm that starts at this axis stays within one batch entry.
bool IsImageAxis(index_t axis) { return axis >= 1 && axis <= 3; }

// Its axis counts in the image's order, NHWC.
class LpNormOp : public LpNormOpBase {
 public:
  explicit LpNormOp(OpConstructContext* context) : LpNormOpBase(context) {
    RequireImageMemory(*context);
  }

  VexaStatus Run(OpContext* context) override {
    const Tensor* input = Input(0);
    Tensor* output = Output(0);
    // Placement lets an input of unknown rank through, so the rank is settled here, before the
    // axis is resolved against four axes.
    RequireRank(*input, 4, "input");
    const index_t axis = ResolveAxis(axis_, 4);
    // Axis 0, the batch, is refused, as LpNormFitsGpu does at placement.
    VEXA_REQUIRE(IsImageAxis(axis), "Current axis is: ", axis);
    VEXA_RETURN_IF_ERROR(output->ResizeLike(input));
    // The norm's order and axis are compiled into the program. They are part of the tuning key as
    // well, so that work group sizes tuned for one such variant are not taken for another of the
    // same shape.
    VEXA_RETURN_IF_ERROR(
        kernel_.Build(context, "lpnorm", "lpnorm",
                      BuildOptions(DT_FLOAT).Define("PARAM_P", p_).Define("PARAM_AXIS", axis)));
    const Nhwc shape(input->shape());
    return kernel_.Run(context,
                       {.gws = shape.pixel_grid(),
                        .tuning_key = Concat(ShapeKey("lpnorm_opencl_kernel", shape), p_, axis)},
                       input, shape.height, shape.channels, static_cast<float>(kNormOffset),
                       output);
  }

 private:
  OpenclKernel kernel_;
};

// The axis is resolved as if the input had four axes, which Run checks again when the shape was
// not known.
bool LpNormFitsGpu(const OpConditionContext& context) {
  const int axis = ProtoArgHelper::GetOptionalArg(*context.operator_def(), "axis", -1);
  return InputMayHaveRank(context, 0, 4) && IsImageAxis(ResolveAxis(axis, 4));
}

}  // namespace
}  // namespace opencl

// No rule is given, so the memory type alone decides: MVNorm is placed on the GPU unless the graph
// uses buffers.
void RegisterMVNormOpenCL(OpRegistry* registry) {
  opencl::RegisterImageOp<opencl::OpenclMVNormOp>(registry, "MVNorm");
}

// The rule reads the declared output shape, so it must stay under IfDeclared.
void RegisterGroupNormOpenCL(OpRegistry* registry) {
  opencl::RegisterImageOp<opencl::GroupNormOp>(registry, "GroupNorm",
                                               IfDeclared(opencl::GroupNormFitsGpu));
}

void RegisterLpNormOpenCL(OpRegistry* registry) {
  opencl::RegisterImageOp<opencl::LpNormOp>(registry, "LpNorm", opencl::LpNormFitsGpu);
}

}  // namespace vexa::ops
