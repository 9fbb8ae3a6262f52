// The arguments and inputs of the normalizations, which their CPU and GPU classes share.
#pragma once

#include "vexa/ops/common/axes.h"

namespace vexa::ops {

// "BatchNorm" and "InstanceNorm", whose further inputs hold one value per channel.
class ChannelNormOpBase : public Operation {
 public:
  explicit ChannelNormOpBase(OpConstructContext* context)
      : Operation(context), epsilon_(GetOptionalArg("epsilon", 1e-4f)) {}

 protected:
  const Tensor* Scale(index_t channels) const { return PerChannel(1, "scale", channels); }
  const Tensor* Offset(index_t channels) const { return PerChannel(2, "offset", channels); }

  const Tensor* PerChannel(size_t index, std::string_view role, index_t channels) const {
    const Tensor* values = Input(index);
    RequireRank(*values, 1, role);
    VEXA_REQUIRE(values->size() >= channels, role, " has too few values for ", channels,
                 " channels");
    return values;
  }

  const float epsilon_;  // added to the variance
};

class BatchNormOpBase : public ChannelNormOpBase {
 public:
  using ChannelNormOpBase::ChannelNormOpBase;

 protected:
  // Whether the scale and the offset account for the mean and the variance already.
  bool IsFolded() const { return InputSize() != 5; }
  const Tensor* Mean(index_t channels) const { return PerChannel(3, "mean", channels); }
  const Tensor* Variance(index_t channels) const { return PerChannel(4, "var", channels); }
};

class InstanceNormOpBase : public ChannelNormOpBase {
 public:
  explicit InstanceNormOpBase(OpConstructContext* context)
      : ChannelNormOpBase(context), affine_(GetOptionalArg("affine", false)) {}

 protected:
  const bool affine_;  // whether there are a scale and an offset
};

class GroupNormOpBase : public Operation {
 public:
  static constexpr int kDefaultGroups = 32;

  explicit GroupNormOpBase(OpConstructContext* context)
      : Operation(context),
        epsilon_(GetOptionalArg("epsilon", 1e-5f)),
        group_num_(GetOptionalArg("group_num", kDefaultGroups)) {}

 protected:
  const float epsilon_;  // added to the variance
  const int group_num_;
};

class MVNormOpBase : public Operation {
 public:
  explicit MVNormOpBase(OpConstructContext* context)
      : Operation(context),
        normalize_variance_(GetOptionalArg("normalize_variance", true)),
        across_channels_(GetOptionalArg("across_channels", false)),
        eps_(GetOptionalArg("epsilon", 1e-9f)) {}

 protected:
  const bool normalize_variance_;
  const bool across_channels_;
  const float eps_;  // added to the standard deviation
};

class LpNormOpBase : public Operation {
 public:
  explicit LpNormOpBase(OpConstructContext* context)
      : Operation(context), p_(GetOptionalArg("p", 2)), axis_(GetOptionalArg("axis", -1)) {
    VEXA_REQUIRE(p_ == 1 || p_ == 2, "LpNorm's p should be 1 or 2, current p is: ", p_);
  }

 protected:
  static constexpr double kNormOffset = 1e-6;  // added to the norm

  const int p_;
  const int axis_;  // the first of the axes that a norm spans
};

}  // namespace vexa::ops
