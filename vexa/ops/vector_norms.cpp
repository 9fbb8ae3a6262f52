// The operators that measure the length of groups of elements, or divide by it.
#include <cmath>
#include <limits>

#include "vexa/core/registry/ops_registry.h"
#include "vexa/ops/common/normalization_base.h"
#include "vexa/ops/common/planes.h"

namespace vexa::ops {
namespace {

float SumOfSquares(const float* values, index_t count) {
  float sum = 0;
  for (index_t i = 0; i < count; ++i) sum += values[i] * values[i];
  return sum;
}

// For p = 0, the number of values that are not about zero.
float Norm(int p, const float* values, index_t count) {
  // The values 3, 0 and -4 have the norm 5 for p = 2, 7 for p = 1 and 2 for p = 0.
  if (p == 2) return std::sqrt(SumOfSquares(values, count));
  float sum = 0;
  for (index_t i = 0; i < count; ++i) {
    const float magnitude = std::abs(values[i]);
    // For p = 0 the comparison itself is added, as 1 or 0. Any p other than 1 and 2 would be
    // counted this way too, so callers must limit p.
    sum += p == 1 ? magnitude : magnitude > std::numeric_limits<float>::epsilon();
  }
  return sum;
}

class LpNormOp : public LpNormOpBase {
 public:
  using LpNormOpBase::LpNormOpBase;

  VexaStatus Run(OpContext* context) override {
    const Tensor* input = Input(0);
    Tensor* output = Output(0);
    const index_t axis = ResolveAxis(axis_, input->dim_size());
    VEXA_REQUIRE(axis < input->dim_size() && axis >= 0, "The axis_ must be small than dim size");
    VEXA_RETURN_IF_ERROR(output->ResizeLike(input));

    const AxisSplit split = SplitAtAxis(input->shape(), axis);
    // A block covers the chosen axis and all axes behind it, not the axis alone. A 2x3x4 input
    // with axis 1 has two blocks of 12 elements, each divided by a single norm.
    const index_t size = split.extent * split.inner;
    const float* in = input->data<float>();
    float* out = output->mutable_data<float>();
    const float power = 1.0f / static_cast<float>(p_);
    context->thread_pool()->ParallelFor(split.outer, [&](index_t block) {
      // The root is left to the power below, so for p = 2 the bare sum of squares is taken here
      // and not Norm, which would already have drawn it.
      const float sum =
          p_ == 1 ? Norm(1, in + block * size, size) : SumOfSquares(in + block * size, size);
      // The offset is added after the root, so a block of zeros is divided by the offset alone.
      const auto norm = static_cast<float>(std::pow(sum, power) + kNormOffset);
      for (index_t i = block * size; i < (block + 1) * size; ++i) out[i] = in[i] / norm;
    });
    return VEXA_SUCCESS;
  }
};

// y = x * (bias + alpha * sum of squares over the neighbouring channels) ^ -beta.
class LocalResponseNormOp : public Operation {
 public:
  explicit LocalResponseNormOp(OpConstructContext* context)
      : Operation(context),
        depth_radius_(GetOptionalArg("depth_radius", 5)),
        bias_(GetOptionalArg("bias", 1.0f)),
        alpha_(GetOptionalArg("alpha", 1.0f)),
        beta_(GetOptionalArg("beta", 0.5f)) {}

  VexaStatus Run(OpContext* context) override {
    const Tensor* input = Input(0);
    Tensor* output = Output(0);
    RequireRank(*input, 4, "input");
    VEXA_RETURN_IF_ERROR(output->ResizeLike(input));

    const Planes<const float> in = PlanesOf(*input);
    const Planes<float> out = MutablePlanesOf(*output);
    context->thread_pool()->ParallelFor(in.batch, in.channels, [&](index_t b, index_t c) {
      // The window is cut off at the first and last channel. With a radius of 5 and 8 channels,
      // channel 0 sums channels 0 to 5, and channel 2 sums all 8. The sum is not rescaled for the
      // missing neighbours.
      const index_t first = std::max<index_t>(c - depth_radius_, 0);
      const index_t end = std::min(c + depth_radius_ + 1, in.channels);
      for (index_t i = 0; i < in.image_size(); ++i) {
        float sum = 0;
        for (index_t k = first; k < end; ++k) sum += in.plane(b, k)[i] * in.plane(b, k)[i];
        // Other tasks read this channel's input as a neighbour, so the output needs memory of its
        // own. With the default bias, alpha and beta, a value of 2 among zeros gives 2 / sqrt(1 +
        // 4), about 0.894.
        out.plane(b, c)[i] = std::pow(bias_ + sum * alpha_, -beta_) * in.plane(b, c)[i];
      }
    });
    return VEXA_SUCCESS;
  }

 private:
  const int depth_radius_;  // channels on either side
  const float bias_;
  const float alpha_;
  const float beta_;
};

// Cuts the last axis into `output_dim_` groups and gives the norm of each.
class PNormOp : public Operation {
 public:
  explicit PNormOp(OpConstructContext* context)
      : Operation(context),
        p_(GetOptionalArg("p", 2)),
        output_dim_(GetOptionalArg("output_dim", 0)) {
    // The default of 0 does not pass, so the argument has to be given.
    VEXA_REQUIRE(output_dim_ > 0, "Output dim should be greater than zero.");
    VEXA_REQUIRE(p_ >= 0 && p_ <= 2, "PNorm's p should be 0, 1 or 2, here p is: ", p_);
  }

  VexaStatus Run(OpContext* context) override {
    const Tensor* input = Input(0);
    Tensor* output = Output(0);
    const index_t dim_size = input->dim_size();
    VEXA_REQUIRE(dim_size >= 1, "PNorm only supports input dim size >= 1");
    const index_t input_dim = input->shape().back();
    // The output must be strictly smaller, so each group has at least two elements. This also
    // refuses an empty last axis, whose remainder would be zero.
    VEXA_REQUIRE(input_dim % output_dim_ == 0 && output_dim_ < input_dim,
                 "PNorm's input dim should be a multiple of output dim.");
    VEXA_RETURN_IF_ERROR(output->Resize(WithExtent(input->shape(), dim_size - 1, output_dim_)));

    const index_t group = input_dim / output_dim_;
    const float* in = input->data<float>();
    float* out = output->mutable_data<float>();
    // Groups follow each other without gaps across rows, so the output index alone finds its
    // group. A 2x6 input with 3 outputs per row has groups of 2, and output 4 reads elements 8 and
    // 9, the second group of row 1.
    context->thread_pool()->ParallelFor(
        output->size(), [&](index_t i) { out[i] = Norm(p_, in + i * group, group); });
    return VEXA_SUCCESS;
  }

 private:
  const int p_;
  const int output_dim_;
};

// Scales each block of the last axis to a root mean square. On request the logarithm of the one
// that it had follows the block.
class TargetRMSNormOp : public Operation {
 public:
  explicit TargetRMSNormOp(OpConstructContext* context)
      : Operation(context),
        target_rms_(GetOptionalArg("target_rms", 1.0f)),
        add_log_stddev_(GetOptionalArg("add_log_stddev", false)),
        block_dim_(GetOptionalArg("block_dim", 0)) {}

  VexaStatus Run(OpContext* context) override {
    const Tensor* input = Input(0);
    Tensor* output = Output(0);
    const index_t dim_size = input->dim_size();
    VEXA_REQUIRE(dim_size >= 1, "TargetRMSNorm's input dim size should be >= 1.");
    const index_t input_dim = input->shape().back();
    VEXA_REQUIRE(input_dim > 0 && target_rms_ > 0,
                 "Both input dim and target rms should be greater than zero.");
    // This has to be settled before the parallel loop, as the tasks read the member through Energy
    // and NormalizeBlock.
    if (block_dim_ == 0) block_dim_ = input_dim;
    VEXA_REQUIRE(block_dim_ > 0 && input_dim % block_dim_ == 0, "block_dim must divide input_dim!");
    // The flag counts as 0 or 1 and makes room for the logarithm behind each block. A last axis of
    // 8 in blocks of 4 becomes 10 with it, as each block then takes 5 places.
    const index_t stride = block_dim_ + add_log_stddev_;
    VEXA_RETURN_IF_ERROR(
        output->Resize(WithExtent(input->shape(), dim_size - 1, input_dim / block_dim_ * stride)));

    const float* in = input->data<float>();
    float* out = output->mutable_data<float>();
    context->thread_pool()->ParallelFor(input->size() / block_dim_, [&](index_t block) {
      NormalizeBlock(in + block * block_dim_, out + block * stride);
    });
    return VEXA_SUCCESS;
  }

 private:
  // A long block is summed in quarters, which keeps the running sums small.
  float Energy(const float* block) const {
    constexpr index_t kLongestPlainSum = 8;
    if (block_dim_ <= kLongestPlainSum) return SumOfSquares(block, block_dim_);
    const index_t quarter = block_dim_ / 4;
    float sum = 0;
    for (int i = 0; i < 3; ++i) sum += SumOfSquares(block + i * quarter, quarter);
    // The last part also takes what the division by four leaves over, so a block of 10 is summed
    // as 2, 2, 2 and 4.
    return sum + SumOfSquares(block + 3 * quarter, block_dim_ - 3 * quarter);
  }

  void NormalizeBlock(const float* block, float* result) const {
    constexpr float kLeastEnergyRatio = 1e-6f;
    // The sum of squares that a block of this length has at the target root mean square.
    const float target_energy = target_rms_ * (target_rms_ * static_cast<float>(block_dim_));
    // The floor on the ratio limits the gain to about 1000 and keeps a block of zeros from
    // dividing by zero, so it stays zero. For 3 and 4 with a target of 1, the energy is 25 against
    // 2, the ratio 12.5 and the gain about 0.283, giving 0.849 and 1.131.
    const float gain = 1 / std::sqrt(std::max(Energy(block) / target_energy, kLeastEnergyRatio));
    for (index_t i = 0; i < block_dim_; ++i) result[i] = gain * block[i];
    // The block's own root mean square is the target divided by the gain, so its logarithm is this
    // difference. In the example above that is log(3.536), about 1.263. Where the floor applied,
    // the value is that of the floor and not of the block.
    if (add_log_stddev_) result[block_dim_] = std::log(target_rms_) - std::log(gain);
  }

  const float target_rms_;
  const bool add_log_stddev_;
  index_t block_dim_;  // 0: the whole last axis of the first run
};

}  // namespace

void RegisterLpNorm(OpRegistry* registry) { registry->Register<LpNormOp>("LpNorm"); }

void RegisterLocalResponseNorm(OpRegistry* registry) {
  registry->Register<LocalResponseNormOp>("LocalResponseNorm");
}

void RegisterPNorm(OpRegistry* registry) { registry->Register<PNormOp>("PNorm"); }

void RegisterTargetRMSNorm(OpRegistry* registry) {
  registry->Register<TargetRMSNormOp>("TargetRMSNorm");
}

}  // namespace vexa::ops
