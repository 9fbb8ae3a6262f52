// The operators that standardize NCHW images by a mean and a variance, given or measured.
#include <cmath>
#include <numeric>

#include "vexa/core/registry/ops_registry.h"
#include "vexa/ops/common/normalization_base.h"
#include "vexa/ops/common/planes.h"
#include "vexa/ops/delegator/activation.h"

namespace vexa::ops {
namespace {

using Block = std::span<const float>;

// The 0.0f start keeps the running sum in float; an integer 0 would make accumulate drop the
// fraction at each step.
float MeanOf(Block values) {
  return std::accumulate(values.begin(), values.end(), 0.0f) / static_cast<float>(values.size());
}

// Divides by the count, not by the count less one: {1, 3} about 2 gives (1 + 1) / 2 = 1. The
// centre is the caller's choice, so the result is the block's own variance only when the centre is
// the block's mean.
float MeanSquaredDeviation(Block values, float centre) {
  float sum = 0;
  for (const float value : values) sum += (value - centre) * (value - centre);
  return sum / static_cast<float>(values.size());
}

void ScaleAndShift(Block values, float scale, float offset, float* result) {
  for (const float value : values) *result++ = scale * value + offset;
}

// Divides each value, where CentreAndScale multiplies by a factor worked out beforehand. The two
// can differ in the last bits, so swapping one for the other can change results.
void CentreAndDivide(Block values, float mean, float deviation, float* result) {
  for (const float value : values) *result++ = (value - mean) / deviation;
}

void CentreAndScale(Block values, float mean, float scale, float* result) {
  for (const float value : values) *result++ = (value - mean) * scale;
}

// Cuts the input into `count` equal blocks, and calls normalize(index, block, result) for each.
template <typename Normalize>
VexaStatus NormalizeBlocks(OpContext* context, const Tensor* input, index_t count, Tensor* output,
                           const Normalize& normalize) {
  // The output must have its size before its data pointer is taken below.
  VEXA_RETURN_IF_ERROR(output->ResizeLike(input));
  const Block values(input->data<float>(), input->size());
  float* result = output->mutable_data<float>();
  // Each block writes only its own range of the result, so blocks may run in parallel and in any
  // order, as long as normalize keeps no state between calls.
  context->thread_pool()->ParallelFor(count, [&](index_t i) {
    // The count has to divide the size exactly, or the values after the last whole block would not
    // be written. With 96 values in 6 blocks, each has 16 and block 2 starts at value 32.
    const size_t size = values.size() / count;
    normalize(i, values.subspan(i * size, size), result + i * size);
  });
  return VEXA_SUCCESS;
}

Planes<const float> InputPlanes(const Operation& op) {
  RequireRank(*op.Input(0), 4, "input");
  return PlanesOf(*op.Input(0));
}

// Normalizes each plane with statistics taken from the inputs, so nothing is measured here, and
// then applies the activation to the output in place.
class BatchNormOp : public BatchNormOpBase {
 public:
  explicit BatchNormOp(OpConstructContext* context)
      : BatchNormOpBase(context), activation_(delegator::CreateActivation(context, *this)) {}

  VexaStatus Run(OpContext* context) override {
    const Planes<const float> in = InputPlanes(*this);
    const float* scale = Scale(in.channels)->data<float>();
    const float* offset = Offset(in.channels)->data<float>();
    // A folded op works from scale and offset alone. The null pointers are never read, because
    // normalize returns before it reaches them.
    const float* mean = IsFolded() ? nullptr : Mean(in.channels)->data<float>();
    const float* variance = IsFolded() ? nullptr : Variance(in.channels)->data<float>();
    const auto normalize = [&](index_t index, Block plane, float* result) {
      // Planes go through every channel of one batch entry before the next entry: with 3 channels,
      // index 4 is channel 1 of entry 1.
      const index_t c = index % in.channels;
      if (IsFolded()) return ScaleAndShift(plane, scale[c], offset[c], result);
      // Rewrites scale * (x - mean) / sqrt(variance + epsilon) + offset as one multiplication and
      // one addition per value. Leaving epsilon aside, scale 2, variance 4, mean 3 and offset 1
      // give factor 1 and shift -2, so x = 5 becomes 3.
      const float factor = scale[c] / std::sqrt(variance[c] + epsilon_);
      ScaleAndShift(plane, factor, offset[c] - factor * mean[c], result);
    };
    VEXA_RETURN_IF_ERROR(
        NormalizeBlocks(context, Input(0), in.plane_count(), Output(0), normalize));
    return activation_->Compute(context, Output(0), Output(0));
  }

 private:
  const std::unique_ptr<delegator::Activation> activation_;
};

// Measures each plane of each image by itself, so the result for one batch entry does not depend
// on the others. Scale and offset are read only when affine_ is set.
class InstanceNormOp : public InstanceNormOpBase {
 public:
  explicit InstanceNormOp(OpConstructContext* context)
      : InstanceNormOpBase(context), activation_(delegator::CreateActivation(context, *this)) {}

  VexaStatus Run(OpContext* context) override {
    const Planes<const float> in = InputPlanes(*this);
    const float* scale = affine_ ? Scale(in.channels)->data<float>() : nullptr;
    const float* offset = affine_ ? Offset(in.channels)->data<float>() : nullptr;
    const auto normalize = [&](index_t index, Block plane, float* result) {
      const float mean = MeanOf(plane);
      // Epsilon goes under the root, which keeps the divisor above zero for a plane of equal
      // values when epsilon is positive.
      const float deviation = std::sqrt(MeanSquaredDeviation(plane, mean) + epsilon_);
      if (!affine_) return CentreAndScale(plane, mean, 1 / deviation, result);
      const index_t c = index % in.channels;
      // The same rewriting as in BatchNormOp, with measured statistics. For the plane {1, 3}, mean
      // 2 and deviation 1 (epsilon aside), scale 3 and offset 10 give factor 3 and shift 4, so the
      // result is {7, 13}.
      const float factor = scale[c] / deviation;
      ScaleAndShift(plane, factor, offset[c] - factor * mean, result);
    };
    VEXA_RETURN_IF_ERROR(
        NormalizeBlocks(context, Input(0), in.plane_count(), Output(0), normalize));
    return activation_->Compute(context, Output(0), Output(0));
  }

 private:
  const std::unique_ptr<delegator::Activation> activation_;
};

// Treats neighbouring channels of one image as a single block with one mean and one deviation. It
// applies no scale, offset or activation.
class GroupNormOp : public GroupNormOpBase {
 public:
  using GroupNormOpBase::GroupNormOpBase;

  VexaStatus Run(OpContext* context) override {
    const Planes<const float> in = InputPlanes(*this);
    // Groups must hold a whole number of channels, so that each block is a run of whole planes. A
    // batch of 2 with 6 channels in 3 groups gives 6 blocks of 2 planes.
    VEXA_REQUIRE(group_num_ > 0 && group_num_ <= in.channels && in.channels % group_num_ == 0,
                 "group_num_ invalid.", in.channels, group_num_);
    const auto normalize = [&](index_t, Block group, float* result) {
      const float mean = MeanOf(group);
      CentreAndDivide(group, mean, std::sqrt(MeanSquaredDeviation(group, mean) + epsilon_), result);
    };
    return NormalizeBlocks(context, Input(0), in.batch * group_num_, Output(0), normalize);
  }
};

class MVNormOp : public MVNormOpBase {
 public:
  using MVNormOpBase::MVNormOpBase;

  VexaStatus Run(OpContext* context) override {
    const Tensor* input = Input(0);
    VEXA_REQUIRE(input->data_format() == DataFormat::NCHW, "The MVN only suport NCHW");
    const auto normalize = [&](index_t, Block group, float* result) {
      const float mean = MeanOf(group);
      // Here eps_ is added after the root, not under it as in the other operators. Without
      // variance normalization the divisor is 1, so the values are only centred.
      const float deviation =
          normalize_variance_ ? std::sqrt(MeanSquaredDeviation(group, mean)) + eps_ : 1;
      CentreAndDivide(group, mean, deviation, result);
    };
    // An input of {2, 3, 4, 4} is cut into 2 blocks of 48 values across channels, or else into 6
    // blocks of 16.
    const index_t groups = input->dim(0) * (across_channels_ ? 1 : input->dim(1));
    return NormalizeBlocks(context, input, groups, Output(0), normalize);
  }
};

// The variance of each image about the value that input 1 holds for it.
class SqrDiffMeanOp : public Operation {
 public:
  using Operation::Operation;

  VexaStatus Run(OpContext*) override {
    const Planes<const float> in = PlanesOf(*Input(0));
    const Tensor* centres = Input(1);
    // The loop below reads one centre for each plane, by flat index, so there must be at least as
    // many centres as planes.
    VEXA_REQUIRE(in.batch == centres->dim(0) && in.channels == centres->dim(1) &&
                     centres->size() >= in.plane_count(),
                 "inputs dims N and C should be the same.");
    VEXA_RETURN_IF_ERROR(Output(0)->Resize({in.batch, in.channels, 1, 1}));
    const float* centre = centres->data<float>();
    float* result = Output(0)->mutable_data<float>();
    for (index_t p = 0; p < in.plane_count(); ++p) {
      result[p] = MeanSquaredDeviation(Block(in.plane(p), in.image_size()), centre[p]);
    }
    return VEXA_SUCCESS;
  }
};

}  // namespace

void RegisterBatchNorm(OpRegistry* registry) { registry->Register<BatchNormOp>("BatchNorm"); }

void RegisterInstanceNorm(OpRegistry* registry) {
  registry->Register<InstanceNormOp>("InstanceNorm");
}

void RegisterGroupNorm(OpRegistry* registry) { registry->Register<GroupNormOp>("GroupNorm"); }

void RegisterMVNorm(OpRegistry* registry) { registry->Register<MVNormOp>("MVNorm"); }

void RegisterSqrDiffMean(OpRegistry* registry) { registry->Register<SqrDiffMeanOp>("SqrDiffMean"); }

}  // namespace vexa::ops
