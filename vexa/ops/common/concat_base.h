/*
 * Holds the axis argument of concatenation and computes the joined shape. ResolveAxis gives the
 * axis in the model's order, while JoinedShape indexes the tensors' own shapes, so a caller whose
 * tensors are laid out differently must convert the axis in between.
 */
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

  // Refuses inputs that differ on any other axis.
  Shape JoinedShape(int axis) const {
    const Tensor* input0 = Input(0);
    Shape shape = input0->shape();
    // The axis starts at zero because the loop adds the first input too: extents 2 and 3 give 5.
    shape[axis] = 0;
    for (const Tensor* input : Inputs()) {
      // Ranks are compared first, so that the loop below reads no axis that input0 lacks.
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
