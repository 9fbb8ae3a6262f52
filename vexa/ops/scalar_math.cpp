#include <cmath>
#include <optional>

#include "platform/arm_arithmetic.h"
#include "vexa/core/registry/ops_registry.h"
#include "vexa/ops/common/eltwise_row.h"

namespace vexa::ops {
namespace {

// The integer results that wrap here, where those of "Eltwise" saturate.
std::optional<int32_t> WrappingResult(EltwiseType type, double a, double b) {
  const auto low_bits = [](double x) {
    return static_cast<int32_t>(platform::arm_cast<int64_t>(x));
  };
  if (type == EltwiseType::ABS) return low_bits(std::abs(a));
  if (type == EltwiseType::SQR_DIFF) return low_bits((b - a) * (b - a));
  if (type == EltwiseType::POW) return low_bits(std::pow(a, b));
  return std::nullopt;
}

// An element-wise operation on a single value and a scalar: input 1, or else "scalar_input".
template <typename T>
class ScalarMathOp : public Operation {
 public:
  explicit ScalarMathOp(OpConstructContext* context)
      : Operation(context),
        args_{GetOptionalArg("type", EltwiseType::NONE), GetRepeatedArgs<float>("coeff"),
              GetOptionalArg("scalar_input", 1.0f), GetOptionalArg("scalar_input_index", 1)} {
    VEXA_REQUIRE(args_.type >= EltwiseType::SUM && args_.type <= EltwiseType::FLOOR_DIV,
                 "Eltwise op not support type ", args_.type);
    VEXA_REQUIRE(args_.type != EltwiseType::SUM || args_.coeff.empty() || args_.coeff.size() == 2,
                 "sum's coeff params' size should be 2.");
  }

  VexaStatus Run(OpContext*) override {
    const Tensor* input0 = Input(0);
    Tensor* output = Output(0);
    VEXA_REQUIRE(input0->dim_size() <= 1 && input0->size() == 1, "not support input dim size",
                 input0->dim_size());
    T a = *input0->data<T>();
    T b = Scalar();
    if (ScalarComesFirst()) std::swap(a, b);
    VEXA_RETURN_IF_ERROR(output->Resize(input0->shape()));

    T* result = output->mutable_data<T>();
    if constexpr (std::is_integral_v<T>) {
      if (const std::optional<int32_t> wrapped = WrappingResult(args_.type, a, b)) {
        *result = *wrapped;
        return VEXA_SUCCESS;
      }
    }
    EltwiseRow<T>(args_, {&a}, {&b}, 1, result);
    return VEXA_SUCCESS;
  }

 private:
  T Scalar() const {
    if (const Tensor* input1 = OptionalInput(1)) {
      VEXA_REQUIRE(input1->dim_size() == 0);
      return *input1->data<T>();
    }
    if constexpr (std::is_integral_v<T>) return platform::arm_cast<T>(args_.scalar_input);
    return static_cast<T>(args_.scalar_input);
  }

  bool ScalarComesFirst() const {
    using enum EltwiseType;
    switch (args_.type) {
      case NEG:
      case ABS:
      case POW:
        return false;
      case LEAST:
      case GREATEST:
        return true;  // so that it is the result if either is NaN
      default:
        return args_.scalar_input_index == 0;
    }
  }

  const EltwiseArgs args_;
};

}  // namespace

void RegisterScalarMath(OpRegistry* registry) {
  registry->Register<ScalarMathOp<float>>("ScalarMath");
  registry->Register<ScalarMathOp<int32_t>>("ScalarMath", RT_CPU, DT_INT32);
}

}  // namespace vexa::ops
