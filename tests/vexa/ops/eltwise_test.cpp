/*
 * Runs the "Eltwise" operator through its formulas on floats and integers, with two tensors or a
 * tensor and a scalar, and checks how shapes are broadcast. Values with awkward results, such as
 * NaN, a zero divisor and INT_MIN, sit in the operands so that each formula meets them.
 * Broadcasting is compared with Repeated, which expands an operand by plain index arithmetic. The
 * remaining tests cover the input's own shape after a run and the refused combinations.
 */
#include <climits>
#include <cmath>

#include "tests/vexa/support/expect_refused.h"
#include "vexa/ops/common/eltwise_type.h"

namespace vexa::test {
namespace {

using ops::EltwiseType;
using enum ops::EltwiseType;

const Arg kNchw = {"has_data_format", 1};

Arg Coeff(float first, float second) { return {"coeff", std::vector{first, second}}; }

TEST(Eltwise, ComputesEveryFormulaOnFloats) {
  // The second pair makes 0 / 0 and pow(0, 0), the last brings in NaN. Formulas of one operand,
  // such as NEG and CLIP, ignore b.
  const TestTensor a = Floats({4}, {-3, 0, 7, NAN}), b = Floats({4}, {2, 0, -2, 1});
  // NaN passes through most formulas, even LEAST and GREATEST, but CLIP turns it into the upper
  // limit and SIGN into 0. FLOOR_DIV rounds down, so -3 / 2 gives -2.
  const std::pair<Args, std::vector<float>> cases[] = {
      {{{"type", SUM}}, {-1, 0, 5, NAN}},
      {{{"type", SUM}, Coeff(0.5f, 2)}, {2.5f, 0, -0.5f, NAN}},
      {{{"type", SUB}}, {-5, 0, 9, NAN}},
      {{{"type", PROD}}, {-6, 0, -14, NAN}},
      {{{"type", DIV}}, {-1.5f, NAN, -3.5f, NAN}},
      {{{"type", LEAST}}, {-3, 0, -2, NAN}},
      {{{"type", GREATEST}}, {2, 0, 7, NAN}},
      {{{"type", NEG}}, {3, 0, -7, NAN}},
      {{{"type", ABS}}, {3, 0, 7, NAN}},
      {{{"type", SQR_DIFF}}, {25, 0, 81, NAN}},
      {{{"type", POW}}, {9, 1, 1 / 49.0f, NAN}},
      {{{"type", FLOOR_DIV}}, {-2, NAN, -4, NAN}},
      {{{"type", CLIP}, Coeff(-1, 6)}, {-1, 0, 6, 6}},
      {{{"type", SIGN}}, {-1, 0, 1, 0}}};
  for (const auto& [args, expected] : cases) {
    EXPECT_TRUE(Near(RunOp("Eltwise", {a, b}, args), Floats({4}, expected))) << args[0].def.i();
  }
  // Only the bytes are compared, so the element type of the result is left open. NaN equals
  // nothing and counts as not equal.
  EXPECT_EQ(RunOp("Eltwise", {a, b}, {{"type", EQUAL}}).bytes, Ints({4}, {0, 1, 0, 0}).bytes);
  EXPECT_EQ(RunOp("Eltwise", {a, b}, {{"type", NOT_EQUAL}}).bytes, Ints({4}, {1, 0, 1, 1}).bytes);
}

TEST(Eltwise, IntegersWrapSaturateAndDivideAsOnArm) {
  const TestTensor a = Ints({5}, {7, -7, 5, INT_MIN, 2}), b = Ints({5}, {-2, 2, 0, -1, 40});
  // Plain SUM and PROD wrap: INT_MIN - 1 gives INT_MAX. ABS, SQR_DIFF and POW saturate instead, so
  // 2 to the 40th gives INT_MAX. With coefficients the sum is truncated, 2.5 * 7 - 2 = 15.5 giving
  // 15. Division by zero gives 0, and INT_MIN / -1 stays INT_MIN. The limits of CLIP are truncated
  // too: 6.5 cuts 7 to 6.
  std::pair<Args, std::vector<int>> cases[] = {
      {{{"type", SUM}}, {5, -5, 5, INT_MAX, 42}},
      {{{"type", SUM}, Coeff(2.5f, 1)}, {15, -15, 12, INT_MIN, 45}},
      {{{"type", PROD}}, {-14, -14, 0, INT_MIN, 80}},
      {{{"type", DIV}}, {-3, -3, 0, INT_MIN, 0}},
      {{{"type", FLOOR_DIV}}, {-4, -4, 0, INT_MIN, 0}},
      {{{"type", NEG}}, {-7, 7, -5, INT_MIN, -2}},
      {{{"type", ABS}}, {7, 7, 5, INT_MAX, 2}},
      {{{"type", SQR_DIFF}}, {81, 81, 25, INT_MAX, 1444}},
      {{{"type", POW}}, {0, 49, 1, 0, INT_MAX}},
      {{{"type", CLIP}, Coeff(0.5f, 6.5f)}, {6, 0, 5, 0, 2}}};
  for (auto& [args, expected] : cases) {
    // Appended last, so that args[0] stays the formula that the failure message prints.
    args.emplace_back("T", DT_INT32);
    EXPECT_EQ(RunOp("Eltwise", {a, b}, args), Ints({5}, expected)) << args[0].def.i();
  }
}

TEST(Eltwise, TheScalarStandsOnEitherSide) {
  const TestTensor x = Floats({2}, {1, 10});
  const Arg two = {"scalar_input", 2.0f}, first = {"scalar_input_index", 0};
  EXPECT_EQ(RunOp("Eltwise", {x}, {{"type", SUB}, two}), Floats({2}, {-1, 8}));
  EXPECT_EQ(RunOp("Eltwise", {x}, {{"type", SUB}, two, first}), Floats({2}, {1, -8}));
  // The coefficients follow the position of the operands, not which one is the tensor: with the
  // scalar first, 0.5 * 2 + 2 * 1 = 3.
  EXPECT_EQ(RunOp("Eltwise", {x}, {{"type", SUM}, Coeff(0.5f, 2), two, first}),
            Floats({2}, {3, 21}));
  EXPECT_EQ(RunOp("Eltwise", {x}, {{"type", NEG}, first}), Floats({2}, {-1, -10}));
  // The scalar is truncated to -2 before the sum. Adding -2.7 and truncating afterwards would give
  // 2 instead of 3.
  EXPECT_EQ(
      RunOp("Eltwise", {Ints({1}, {5})}, {{"type", SUM}, {"scalar_input", -2.7f}, {"T", DT_INT32}}),
      Ints({1}, {3}));
}

// The values of a tensor whose shape counts as `aligned`, repeated to fill `shape`.
std::vector<float> Repeated(const TestTensor& tensor, const Shape& aligned, const Shape& shape) {
  const std::vector<float> source = tensor.values();
  std::vector<float> values;
  for (index_t i = 0; i < ElementCount(shape); ++i) {
    index_t offset = 0, stride = 1;
    // Walks from the last axis, peeling one coordinate off `rest` each time; the second remainder
    // folds it to 0 where `aligned` has size 1. For `aligned` {1, 3, 1} and `shape` {2, 3, 4},
    // value 17 has the coordinates (1, 1, 1) and reads source value 1.
    for (index_t axis = std::ssize(shape) - 1, rest = i; axis >= 0; rest /= shape[axis--]) {
      offset += rest % shape[axis] % aligned[axis] * stride;
      stride *= aligned[axis];
    }
    values.push_back(source.at(offset));
  }
  return values;
}

TEST(Eltwise, BroadcastsEitherOperandAndKeepsTheirOrder) {
  struct Case {
    Shape x, y, aligned_y, output;
    bool nchw = false;
  };
  // `aligned_y` says where the axes of y are expected to land. A lone {3} lines up with the last
  // axis, or with axis 1 when the model has a data format.
  const Case cases[] = {
      {{2, 3, 40}, {2, 3, 40}, {2, 3, 40}, {2, 3, 40}},
      {{2, 3, 40}, {1, 1}, {1, 1, 1}, {2, 3, 40}},
      {{2, 3, 4}, {3, 4}, {1, 3, 4}, {2, 3, 4}},
      {{2, 3}, {1, 3}, {1, 3}, {2, 3}},
      {{2, 1, 4}, {3, 1}, {1, 3, 1}, {2, 3, 4}},
      {{0, 3}, {1, 3}, {1, 3}, {0, 3}},
      {{1, 8, 5, 5}, {1, 8}, {1, 8, 1, 1}, {1, 8, 5, 5}},
      {{2, 3, 5, 3}, {3}, {1, 1, 1, 3}, {2, 3, 5, 3}},
      {{2, 3, 5, 3}, {3}, {1, 3, 1, 1}, {2, 3, 5, 3}, true},
      {{1, 4, 4, 1}, {1, 1, 1, 3}, {1, 1, 1, 3}, {1, 4, 4, 3}, true},
      {{1, 2, 3, 1}, {1, 1, 3, 2}, {1, 1, 3, 2}, {1, 2, 3, 2}, true},
  };
  for (const auto& [x_shape, y_shape, aligned_y, shape, nchw] : cases) {
    SCOPED_TRACE(MakeString(x_shape, y_shape));
    const TestTensor x = RandomFloats(x_shape), y = RandomFloats(y_shape, 2);
    std::vector<float> forward = Repeated(x, x_shape, shape);
    std::vector<float> backward = Repeated(y, aligned_y, shape);
    // The inner subtraction stores x - y in `forward` before the negated difference replaces y in
    // `backward`, so one pass prepares both orders.
    for (size_t i = 0; i < forward.size(); ++i) backward[i] = -(forward[i] -= backward[i]);
    const Args args = {{"type", SUB}, {"has_data_format", nchw}};
    EXPECT_EQ(RunOp("Eltwise", {x, y}, args, {.threads = 3}), Floats(shape, forward));
    EXPECT_EQ(RunOp("Eltwise", {y, x}, args), Floats(shape, backward));
  }
}

TEST(Eltwise, LeavesTheShapeOfItsInputAlone) {
  TestGraph graph;
  // This pair broadcasts {1, 8} as if it were {1, 8, 1, 1}, so the kernel must not leave that
  // wider shape on the input.
  graph.Input("x", Counting({1, 8, 5, 5}));
  graph.Input("y", Counting({1, 8}));
  graph.Op("Eltwise", {"x", "y"}, {"sum"}, {{"type", SUM}});
  CpuRig rig;
  ASSERT_EQ(rig.Load(graph), VEXA_SUCCESS);
  ASSERT_EQ(rig.Run(), VEXA_SUCCESS);
  EXPECT_EQ(rig.Get("y"), Counting({1, 8}));
}

TEST(Eltwise, RefusesWhatItCannotCombine) {
  const TestTensor x = Counting({1, 8, 5, 5}), channels = Counting({8});
  const Arg sum = {"type", SUM};
  // Formulas of one operand are refused once a second tensor has to be broadcast, as for types 12
  // and 6. CLIP needs a minimum below its maximum, so equal limits fail.
  ExpectRefused({
      {"not support type 14", "Eltwise", {x, x}},
      {"3 or higher inputs", "Eltwise", {x, x, x}, {sum}},
      {"two weights", "Eltwise", {x, x}, {sum, {"coeff", std::vector{1.0f}}}},
      {"Clip's min/max", "Eltwise", {x}, {{"type", CLIP}, Coeff(3, 3)}},
      {"not support type 12", "Eltwise", {x, channels}, {{"type", CLIP}, Coeff(0, 6), kNchw}},
      {"not support type 6", "Eltwise", {x, Counting({1, 8})}, {{"type", NEG}}},
      {"tail dimensions", "Eltwise", {x, Counting({5, 5})}, {sum}},
      {"broadcast dim 1", "Eltwise", {x, Counting({1, 4, 1, 1})}, {sum, kNchw}},
      {"channel dimension", "Eltwise", {x, Counting({5})}, {sum, kNchw}},
      {"rank should be 4", "Eltwise", {channels}, {sum, kNchw, {"is_fallback", 1}}},
  });
}

}  // namespace
}  // namespace vexa::test
