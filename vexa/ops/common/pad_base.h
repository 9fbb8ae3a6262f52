#pragma once

#include "vexa/core/ops/operator.h"

namespace vexa::ops {

enum class PadType : int32_t {
  CONSTANT = 0,
  REFLECT = 1,    // mirrors about the edge element
  SYMMETRIC = 2,  // mirrors about the edge, so that the edge element repeats
};

class PadOpBase : public Operation {
 public:
  explicit PadOpBase(OpConstructContext* context)
      : Operation(context),
        type_(GetOptionalArg("pad_type", PadType::CONSTANT)),
        paddings_(GetRepeatedArgs<int>("paddings")),
        constant_value_(GetOptionalArg("constant_value", 0.0f)) {
    VEXA_REQUIRE(paddings_.size() == 8);
    VEXA_REQUIRE(type_ >= PadType::CONSTANT && type_ <= PadType::SYMMETRIC,
                 "Pad op doesn't support type ", type_);
  }

 protected:
  index_t before(int axis) const { return paddings_[2 * axis]; }
  index_t after(int axis) const { return paddings_[2 * axis + 1]; }

  // A mirrored padding must be shorter than its axis. With `mirrors_whole_axis` a symmetric one may
  // be as long.
  Shape PaddedShape(const Tensor& input, bool mirrors_whole_axis = false) const {
    const index_t slack = mirrors_whole_axis && type_ == PadType::SYMMETRIC;
    VEXA_REQUIRE(std::ssize(paddings_) == input.dim_size() * 2);
    Shape shape = input.shape();
    for (size_t i = 0; i < paddings_.size(); ++i) {
      VEXA_REQUIRE(type_ == PadType::CONSTANT || paddings_[i] < input.dim(i / 2) + slack,
                   paddings_[i], " vs ", input.dim(i / 2));
      VEXA_REQUIRE(paddings_[i] >= 0);
      shape[i / 2] += paddings_[i];
    }
    return shape;
  }

  const PadType type_;
  std::vector<int> paddings_;  // before and after each of the four axes
  const float constant_value_;
};

}  // namespace vexa::ops
