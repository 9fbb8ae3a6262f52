/*
 * Picks the formula for an operation and runs it over one row of elements. EltwiseRow turns the
 * type into a small function object, mostly built on the arithmetic of T, and Apply runs it in the
 * loop that fits which operands repeat. The formula's return type decides how the untyped output
 * is written.
 */
#include "vexa/ops/common/eltwise_row.h"

#include <algorithm>
#include <cmath>

#include "platform/arm_arithmetic.h"

namespace vexa::ops {
namespace {

template <typename T>
struct Arithmetic;

template <>
struct Arithmetic<float> {
  static float From(float value) { return value; }
  static float Add(float a, float b) { return a + b; }
  static float Subtract(float a, float b) { return a - b; }
  static float Multiply(float a, float b) { return a * b; }
  static float Divide(float a, float b) { return a / b; }
  static float FloorDivide(float a, float b) { return std::floor(a / b); }
  static float Power(float a, float b) { return std::pow(a, b); }
  static float Negate(float a) { return -a; }
  static float Abs(float a) { return std::fabs(a); }
  static float Square(float a) { return a * a; }
};

template <>
struct Arithmetic<int32_t> {
  static int32_t From(double value) { return platform::arm_cast<int32_t>(value); }
  // Unsigned parameters make overflow wrap, where signed overflow would be undefined: 2147483647 +
  // 1 gives -2147483648.
  static int32_t Add(uint32_t a, uint32_t b) { return a + b; }
  static int32_t Subtract(uint32_t a, uint32_t b) { return a - b; }
  static int32_t Multiply(uint32_t a, uint32_t b) { return a * b; }
  static int32_t Divide(int32_t a, int32_t b) { return platform::arm_divide(a, b); }
  static int32_t FloorDivide(int32_t a, int32_t b) {
    // Division truncates, so an inexact quotient of operands with unlike signs lies one above the
    // floor: -7 / 2 gives -3, and less 1 that is -4. A zero divisor keeps the result of Divide.
    const bool rounded_up = b != 0 && platform::arm_remainder(a, b) != 0 && (a < 0) != (b < 0);
    return Divide(a, b) - rounded_up;
  }
  static int32_t Power(double a, double b) { return From(std::pow(a, b)); }
  static int32_t Negate(uint32_t a) { return -a; }
  static int32_t Abs(double a) { return From(std::fabs(a)); }
  // Squares in double, where 50000 * 50000 = 2500000000 still fits, and leaves the narrowing to
  // From; Multiply would wrap.
  static int32_t Square(double a) { return From(a * a); }
};

// One loop for each kind of operand, so that the compiler can vectorise it.
template <typename T, typename Formula>
void Apply(EltwiseOperand<T> a, EltwiseOperand<T> b, index_t count, void* output, Formula f) {
  auto* out = static_cast<std::invoke_result_t<Formula, T, T>*>(output);
  // Has to precede the reads below, as an empty operand has no first element.
  if (count == 0) return;
  // Copies, so that a repeated value survives an output that overwrites it.
  const T first_a = *a.data, first_b = *b.data;
  if (a.repeats && b.repeats) {
    std::fill_n(out, count, f(first_a, first_b));
  } else if (a.repeats) {
    for (index_t i = 0; i < count; ++i) out[i] = f(first_a, b.data[i]);
  } else if (b.repeats) {
    for (index_t i = 0; i < count; ++i) out[i] = f(a.data[i], first_b);
  } else {
    for (index_t i = 0; i < count; ++i) out[i] = f(a.data[i], b.data[i]);
  }
}

}  // namespace

template <typename T>
void EltwiseRow(const EltwiseArgs& args, EltwiseOperand<T> a, EltwiseOperand<T> b, index_t count,
                void* output) {
  using enum EltwiseType;
  using Math = Arithmetic<T>;
  const auto apply = [&](auto formula) { Apply(a, b, count, output, formula); };
  const bool has_coeff = args.coeff.size() >= 2;
  const float c0 = has_coeff ? args.coeff[0] : 0, c1 = has_coeff ? args.coeff[1] : 0;
  switch (args.type) {
    case SUM:
      // c0 weighs whichever operand the caller put first. For int32_t the sum is formed in float,
      // which may round operands beyond 2^24.
      if (has_coeff) return apply([=](T x, T y) { return Math::From(x * c0 + y * c1); });
      return apply([](T x, T y) { return Math::Add(x, y); });
    case SUB:
      return apply([](T x, T y) { return Math::Subtract(x, y); });
    case PROD:
      return apply([](T x, T y) { return Math::Multiply(x, y); });
    case DIV:
      return apply([](T x, T y) { return Math::Divide(x, y); });
    case LEAST:
      return apply([](T x, T y) { return y < x ? y : x; });
    case GREATEST:
      return apply([](T x, T y) { return x < y ? y : x; });
    case NEG:
      return apply([](T x, T) { return Math::Negate(x); });
    case ABS:
      return apply([](T x, T) { return Math::Abs(x); });
    case SQR_DIFF:
      return apply([](T x, T y) { return Math::Square(Math::Subtract(x, y)); });
    case POW:
      return apply([](T x, T y) { return Math::Power(x, y); });
    case EQUAL:
      // Without the stated return type the formula would give bool, and Apply would write bool
      // elements.
      return apply([](T x, T y) -> int32_t { return x == y; });
    case FLOOR_DIV:
      return apply([](T x, T y) { return Math::FloorDivide(x, y); });
    case CLIP:
      // With coefficients 0 and 6, 8 becomes 6 and -2 becomes 0. fmin passes over a NaN, which
      // thus ends as the upper bound.
      return apply([=](T x, T) { return Math::From(std::fmax(c0, std::fmin(c1, float(x)))); });
    case SIGN:
      return apply([](T x, T) { return static_cast<T>((x > 0) - (x < 0)); });
    case NOT_EQUAL:
      return apply([](T x, T y) -> int32_t { return x != y; });
    case NONE:
      break;
  }
  // Only NONE and values outside the enumeration get here, since the other cases return.
  VEXA_REFUSE("Eltwise op not support type ", args.type);
}

template void EltwiseRow(const EltwiseArgs&, EltwiseOperand<float>, EltwiseOperand<float>, index_t,
                         void*);
template void EltwiseRow(const EltwiseArgs&, EltwiseOperand<int32_t>, EltwiseOperand<int32_t>,
                         index_t, void*);

}  // namespace vexa::ops
