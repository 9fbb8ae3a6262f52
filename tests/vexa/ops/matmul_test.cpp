// "MatMul" and "FullyConnected".
#include "tests/vexa/support/expect_refused.h"

namespace vexa::test {
namespace {

// Operands of rank 2 or 3, neither transposed. One of rank 2 serves the whole batch.
TestTensor PlainMatMul(const TestTensor& a, const TestTensor& b, const TestTensor& bias) {
  const index_t depth = a.shape.back(), rows = a.shape.rbegin()[1], cols = b.shape.back();
  Shape shape = a.shape.size() == 3 ? a.shape : b.shape;
  shape.rbegin()[1] = rows;
  shape.back() = cols;
  const std::vector<double> x = a.AsDoubles(), y = b.AsDoubles(), offsets = bias.AsDoubles();
  std::vector<float> values;
  for (index_t i = 0; i < ElementCount(shape); ++i) {
    double sum = offsets[i % cols];
    for (index_t k = 0; k < depth; ++k) {
      sum += x[(i / cols * depth + k) % x.size()] *
             y[((i / cols / rows * depth + k) * cols + i % cols) % y.size()];
    }
    values.push_back(sum);
  }
  return Floats(shape, values);
}

TestTensor TransposedIf(bool transpose, const TestTensor& tensor) {
  if (!transpose) return tensor;
  return Permuted(tensor, tensor.shape.size() == 2 ? Permutation{1, 0} : Permutation{0, 2, 1});
}

// Single rows and columns take the matrix-vector kernel.
TEST(MatMul, MultipliesBatchesAndAddsOneBiasValueToEachColumn) {
  const std::pair<Shape, Shape> cases[] = {{{2, 3, 4}, {2, 4, 5}}, {{3, 4}, {2, 4, 5}},
                                           {{2, 1, 9}, {9, 5}},    {{1, 9}, {2, 9, 5}},
                                           {{2, 5, 9}, {9, 1}},    {{5, 9}, {2, 9, 1}}};
  for (const auto& [a_shape, b_shape] : cases) {
    const TestTensor a = RandomFloats(a_shape), b = RandomFloats(b_shape, 2);
    const TestTensor bias = RandomFloats({b_shape.back()}, 3);
    for (const bool transpose_a : {false, true}) {
      for (const bool transpose_b : {false, true}) {
        EXPECT_TRUE(
            Near(RunOp("MatMul", {TransposedIf(transpose_a, a), TransposedIf(transpose_b, b), bias},
                       {{"transpose_a", transpose_a}, {"transpose_b", transpose_b}}),
                 PlainMatMul(a, b, bias)))
            << MakeString(a_shape, b_shape, transpose_a, transpose_b);
      }
    }
  }
}

TestTensor HalfMatrix() {
  TestTensor matrix = Halves({2, 3}, {1, 2, 3, 4, 5, 6});
  matrix.dtype = DT_FLOAT16;
  return matrix;
}

TEST(MatMul, MultipliesAMatrixOfHalvesByAVectorOfFloats) {
  const std::vector<float> vector = {1, 10, 100};
  EXPECT_EQ(RunOp("MatMul", {HalfMatrix(), Floats({3, 1}, vector)}, {{"T", DT_FLOAT16}}),
            Floats({2, 1}, {321, 654}));
  EXPECT_EQ(RunOp("MatMul", {Floats({1, 3}, vector), HalfMatrix()},
                  {{"T", DT_FLOAT16}, {"transpose_b", true}}),
            Floats({1, 2}, {321, 654}));
}

TEST(FullyConnected, GivesEachUnitItsBiasAndActivation) {
  const TestTensor weight = Floats({2, 2, 1, 2}, {1, 1, 1, 1, 1, 0, 0, -2});
  EXPECT_EQ(RunOp("FullyConnected", {Counting({2, 2, 1, 2}), weight, Floats({2}, {1, 8})},
                  {{"activation", "RELU"}}),
            Floats({2, 2, 1, 1}, {7, 2, 23, 0}));
}

TEST(MatMul, RefusesOperandsThatDoNotFit) {
  const TestTensor a = Counting({2, 3, 4}), image = Counting({1, 2, 1, 2});
  ExpectRefused({
      {"greater than or equal to 2", "MatMul", {a, Counting({4})}},
      {"not equal: 2 vs. 3", "MatMul", {a, Counting({3, 4, 5})}},
      {"should has rank 2", "MatMul", {a, Counting({1, 2, 4, 5})}},
      {"column 4 must be equal to B's row 3", "MatMul", {a, a}},
      {"bias' dim", "MatMul", {a, Counting({4, 1}), Counting({3})}},
      {"bias->size()", "MatMul", {Counting({1, 4}), a, Counting({2})}, {{"transpose_b", true}}},
      {"only support fp32", "MatMul", {HalfMatrix(), Counting({3, 2})}, {{"T", DT_FLOAT16}}},
      {"batch = 1", "MatMul", {HalfMatrix(), Counting({2, 3, 1})}, {{"T", DT_FLOAT16}}},
      {"The shape of Input", "FullyConnected", {image, Counting({3, 2, 2, 1})}},
      {"shape of Bias", "FullyConnected", {image, image, Counting({2})}},
  });
}

}  // namespace
}  // namespace vexa::test
