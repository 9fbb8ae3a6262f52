/*
 * Holds the arguments that reductions share and checks the axes against the input's rank.
 */
#pragma once

#include "vexa/core/ops/operator.h"

namespace vexa::ops {

enum class ReduceType : int32_t { MEAN = 0, MIN = 1, MAX = 2, PROD = 3, SUM = 4 };

class ReduceOpBase : public Operation {
 public:
  explicit ReduceOpBase(OpConstructContext* context)
      : Operation(context),
        reduce_type_(GetOptionalArg("reduce_type", ReduceType::MEAN)),
        axis_(GetRepeatedArgs<int>("axis")),
        keep_dims_(GetOptionalArg("keepdims", false)) {}

 protected:
  // Needs the input's rank, so it stands apart from the constructor, which takes the axes
  // unchecked. An empty list passes, as there is nothing to compare.
  void Validate() const {
    const index_t rank = Input(0)->dim_size();
    for (const int axis : axis_) VEXA_REQUIRE(axis > -rank && axis < rank, "Axis is over range.");
  }

  const ReduceType reduce_type_;
  const std::vector<int> axis_;  // empty: every axis
  const bool keep_dims_;
};

}  // namespace vexa::ops
