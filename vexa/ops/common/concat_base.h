#pragma once

#include "vexa/core/ops/operator.h"
#include "vexa/ops/common/axes.h"

namespace vexa::ops {

class ConcatOpBase : public Operation {
 public:
  static constexpr int kChannelAxis = 3;  // of an NHWC model

  explicit ConcatOpBase(OpConstructContext* context)
      : Operation(context), axis_(GetOptionalArg("axis", kChannelAxis)) {}

 protected:
  // The model's axis, counted from the front.
  int ResolveAxis() const { return static_cast<int>(ExistingAxis(axis_, Input(0)->dim_size())); }

  // Refuses inputs that differ on any other axis.
  Shape JoinedShape(int axis) const {
    const Tensor* input0 = Input(0);
    Shape shape = input0->shape();
    shape[axis] = 0;
    for (const Tensor* input : Inputs()) {
      VEXA_REQUIRE(input->dim_size() == input0->dim_size(),
                   "Ranks of all input tensors must be same.");
      for (int j = 0; j < input->dim_size(); ++j) {
        if (j == axis) continue;
        VEXA_REQUIRE(input->dim(j) == input0->dim(j),
                     "Dimensions of inputs should equal except axis: ", input->dim(j),
                     "!=", input0->dim(j));
      }
      shape[axis] += input->dim(axis);
    }
    return shape;
  }

 private:
  const int axis_;
};

}  // namespace vexa::ops
