#pragma once

#include <vector>

#include "vexa/core/ops/operator.h"

namespace vexa::ops {

enum class EltwiseType : int32_t {
  SUM = 0,  // weighted if there are coefficients
  SUB = 1,
  PROD = 2,
  DIV = 3,
  LEAST = 4,
  GREATEST = 5,
  NEG = 6,
  ABS = 7,
  SQR_DIFF = 8,
  POW = 9,
  EQUAL = 10,  // gives int32 whatever the operands, as does NOT_EQUAL
  FLOOR_DIV = 11,
  CLIP = 12,  // to the two coefficients
  SIGN = 13,
  NONE = 14,
  NOT_EQUAL = 15,
};

struct EltwiseArgs {
  EltwiseType type = EltwiseType::NONE;
  std::vector<float> coeff = {};
  float scalar_input = 1;      // the second operand of an operator with one input
  int scalar_input_index = 1;  // 0 reverses the order of the operands
};

// Refuses coefficients that do not suit the type.
inline EltwiseArgs ReadEltwiseArgs(const Operation& op) {
  const EltwiseType type = op.GetOptionalArg("type", EltwiseType::NONE);
  const std::vector<float> coeff = op.GetRepeatedArgs<float>("coeff");
  if (type == EltwiseType::CLIP) {
    VEXA_REQUIRE(coeff.size() == 2 && coeff[0] < coeff[1],
                 "Clip's min/max values are not correct.");
  } else if (type == EltwiseType::SUM) {
    VEXA_REQUIRE(coeff.size() != 1, "A weighted sum needs two weights.");
  }
  return {type, coeff, op.GetOptionalArg("scalar_input", 1.0f),
          op.GetOptionalArg("scalar_input_index", 1)};
}

// Null if the second operand is the scalar. Refuses a third.
inline const Tensor* SecondEltwiseInput(const Operation& op) {
  VEXA_REQUIRE(op.InputSize() < 3,
               "Element-Wise does not support 3 or higher inputs, you could change your model to "
               "multiple Element-Wise");
  return op.OptionalInput(1);
}

}  // namespace vexa::ops
