#pragma once

#include "vexa/core/ops/operator.h"

namespace vexa::ops {

class ConcatOpBase : public Operation {
 public:
  static constexpr int kChannelAxis = 3;  // of an NHWC model

  explicit ConcatOpBase(OpConstructContext* context)
      : Operation(context), axis_(GetOptionalArg("axis", kChannelAxis)) {}

 protected:
  // The model's axis, counted from the front.
  int ResolveAxis() const {
    const int input_dims = Input(0)->dim_size();
    const int axis = axis_ < 0 ? axis_ + input_dims : axis_;
    VEXA_REQUIRE(0 <= axis && axis < input_dims, "Expected concatenating axis in the range [",
                 -input_dims, ", ", input_dims, "], but got ", axis);
    return axis;
  }

 private:
  const int axis_;
};

}  // namespace vexa::ops
