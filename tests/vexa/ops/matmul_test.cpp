// "MatMul" and "FullyConnected".
#include "tests/vexa/support/expect_refused.h"
#include "vexa/ops/arm/fp16_gemv.h"

namespace vexa::test {
namespace {

// Operands of rank 2 or 3, neither transposed. One of rank 2 serves the whole batch.
TestTensor PlainMatMul(const TestTensor& a, const TestTensor& b, const TestTensor& bias) {
  const index_t depth = a.shape.back(), rows = a.shape.rbegin()[1], cols = b.shape.back();
  // The batch size comes from whichever operand has three axes. The last two axes are then
  // overwritten, so it does not matter whose they were.
  Shape shape = a.shape.size() == 3 ? a.shape : b.shape;
  shape.rbegin()[1] = rows;
  shape.back() = cols;
  const std::vector<double> x = a.AsDoubles(), y = b.AsDoubles(), offsets = bias.AsDoubles();
  std::vector<float> values;
  for (index_t i = 0; i < ElementCount(shape); ++i) {
    double sum = offsets[i % cols];
    for (index_t k = 0; k < depth; ++k) {
      // The modulo makes an operand of rank 2 start over for each batch entry. With shapes {3, 4}
      // and {2, 4, 5}, element 22 is column 2 of row 4 counted through the batch, that is row 1 of
      // entry 1. The index into x is (16 + k) % 12 = 4 + k, the start of row 1, and the one into y
      // is 22 + 5 * k, column 2 of the second matrix.
      sum += x[(i / cols * depth + k) % x.size()] *
             y[((i / cols / rows * depth + k) * cols + i % cols) % y.size()];
    }
    values.push_back(sum);
  }
  return Floats(shape, values);
}

// Only the last two axes change places; a batch axis stays in front.
TestTensor TransposedIf(bool transpose, const TestTensor& tensor) {
  if (!transpose) return tensor;
  return Permuted(tensor, tensor.shape.size() == 2 ? Permutation{1, 0} : Permutation{0, 2, 1});
}

// Single rows and columns take the matrix-vector kernel.
TEST(MatMul, MultipliesBatchesAndAddsOneBiasValueToEachColumn) {
  // The pairs cover a batch on both sides and on one side only, the latter also with a single row
  // or a single column.
  const std::pair<Shape, Shape> cases[] = {{{2, 3, 4}, {2, 4, 5}}, {{3, 4}, {2, 4, 5}},
                                           {{2, 1, 9}, {9, 5}},    {{1, 9}, {2, 9, 5}},
                                           {{2, 5, 9}, {9, 1}},    {{5, 9}, {2, 9, 1}}};
  for (const auto& [a_shape, b_shape] : cases) {
    const TestTensor a = RandomFloats(a_shape), b = RandomFloats(b_shape, 2);
    const TestTensor bias = RandomFloats({b_shape.back()}, 3);
    for (const bool transpose_a : {false, true}) {
      for (const bool transpose_b : {false, true}) {
        // An operand is transposed beforehand exactly when its flag is set. The two cancel out, so
        // all four combinations must give the product of a and b.
        EXPECT_TRUE(
            Near(RunOp("MatMul", {TransposedIf(transpose_a, a), TransposedIf(transpose_b, b), bias},
                       {{"transpose_a", transpose_a}, {"transpose_b", transpose_b}}),
                 PlainMatMul(a, b, bias)))
            << MakeString(a_shape, b_shape, transpose_a, transpose_b);
      }
    }
  }
}

TestTensor AsFloat16(const TestTensor& floats) { return Float16s(floats.shape, floats.values()); }

TestTensor AsFloats(const TestTensor& tensor) { return Floats(tensor.shape, tensor.values()); }

TestTensor HalfMatrix() { return AsFloat16(Floats({2, 3}, {1, 2, 3, 4, 5, 6})); }

TEST(MatMul, MultipliesAMatrixOfHalvesByAVectorOfFloats) {
  const std::vector<float> vector = {1, 10, 100};
  // The rows give 1 + 20 + 300 and 4 + 50 + 600. The second call multiplies a row by the
  // transposed matrix, which is the same sums laid out as a row.
  EXPECT_EQ(RunOp("MatMul", {HalfMatrix(), Floats({3, 1}, vector)}, {{"T", DT_FLOAT16}}),
            Floats({2, 1}, {321, 654}));
  EXPECT_EQ(RunOp("MatMul", {Floats({1, 3}, vector), HalfMatrix()},
                  {{"T", DT_FLOAT16}, {"transpose_b", true}}),
            Floats({1, 2}, {321, 654}));
}

// Either operand or both may be halves, in every shape that floats take.
TEST(MatMul, MultipliesHalvesAndFloatsInEveryBatchAndTransposition) {
  const std::pair<Shape, Shape> cases[] = {
      {{2, 3, 4}, {2, 4, 5}}, {{3, 4}, {3, 4, 5}}, {{3, 1, 9}, {9, 5}},   {{1, 9}, {2, 9, 5}},
      {{2, 5, 9}, {9, 1}},    {{5, 9}, {3, 9, 1}}, {{3, 1, 9}, {3, 9, 1}}};
  const std::pair<bool, bool> half_operands[] = {{true, false}, {false, true}, {true, true}};
  for (const auto& [a_shape, b_shape] : cases) {
    for (const auto& [a_is_half, b_is_half] : half_operands) {
      // Both operands are rounded to halves first, even if one is later passed as floats. The
      // values are then the same in each combination and one expected product serves them all.
      const TestTensor a = AsFloat16(RandomFloats(a_shape)),
                       b = AsFloat16(RandomFloats(b_shape, 2));
      // PlainMatMul reads a bias value for each column, while the operator takes none with halves,
      // so zeros are used.
      const TestTensor no_bias = Floats({b_shape.back()}, std::vector<float>(b_shape.back()));
      const TestTensor expected = PlainMatMul(a, b, no_bias);
      for (const bool transpose_a : {false, true}) {
        for (const bool transpose_b : {false, true}) {
          const TestTensor lhs = TransposedIf(transpose_a, a_is_half ? a : AsFloats(a));
          const TestTensor rhs = TransposedIf(transpose_b, b_is_half ? b : AsFloats(b));
          EXPECT_TRUE(Near(
              RunOp(
                  "MatMul", {lhs, rhs},
                  {{"T", DT_FLOAT16}, {"transpose_a", transpose_a}, {"transpose_b", transpose_b}}),
              expected))
              << MakeString(a_shape, b_shape, a_is_half, b_is_half, transpose_a, transpose_b);
        }
      }
    }
  }
}

// The entries of a batch, each as a tensor of its own.
std::vector<TestTensor> Entries(const TestTensor& batch) {
  // Dropping the first axis gives the shape of one entry, and the raw bytes are cut evenly, which
  // works for any element type. A {3, 7, 45} tensor of halves has 1890 bytes, 630 for each entry.
  // The batch must not be empty, as its size is a divisor.
  const Shape shape(batch.shape.begin() + 1, batch.shape.end());
  const index_t bytes = std::ssize(batch.bytes) / batch.shape[0];
  std::vector<TestTensor> entries;
  for (index_t entry = 0; entry < batch.shape[0]; ++entry) {
    const auto first = batch.bytes.begin() + entry * bytes;
    entries.push_back({shape, batch.dtype, {first, first + bytes}});
  }
  return entries;
}

// What the half matrix-vector kernel gives for a matrix of halves and a vector of floats, in the
// shape of the operator's output.
TestTensor HalfKernelProduct(const TestTensor& matrix, const TestTensor& vector, Shape shape) {
  CpuRig rig;
  const index_t rows = matrix.shape.rbegin()[1], depth = matrix.shape.back();
  // Starting from NaN, a row that the kernel leaves unwritten cannot pass for a plausible result.
  std::vector<float> output(rows, NAN);
  ops::FP16Gemv(rig.context(), rig.NewTensor(matrix)->data<half>(), vector.values().data(), rows,
                depth, output.data());
  return Floats(std::move(shape), output);
}

// A matrix of halves by a vector of floats keeps the kernel of a single product, to the last bit.
TEST(MatMul, GivesEveryBatchEntryOfHalvesByFloatsWhatItGivesAlone) {
  // Each entry is first multiplied alone and compared with the kernel's own result; the batched
  // calls are then compared with those single products. The comparisons are exact, so a batch path
  // that summed in another order could fail here even where Near would accept it.
  const TestTensor halves = AsFloat16(RandomFloats({3, 7, 45})), floats = RandomFloats({3, 45}, 2);
  const Args transpose_b = {{"T", DT_FLOAT16}, {"transpose_b", true}};
  const std::vector<TestTensor> matrices = Entries(halves), rows = Entries(floats);
  // By position: each matrix by its own column, each row by its own transposed matrix, and the
  // first matrix by each column.
  std::vector<TestTensor> alone[3];
  for (int entry = 0; entry < 3; ++entry) {
    // A row and a column of 45 floats have the same bytes, so only the shape differs.
    const TestTensor column = {{45, 1}, DT_FLOAT, rows[entry].bytes};
    const TestTensor row = {{1, 45}, DT_FLOAT, rows[entry].bytes};
    alone[0].push_back(RunOp("MatMul", {matrices[entry], column}, {{"T", DT_FLOAT16}}));
    // A row times the transposed matrix is the same set of dot products as the matrix times the
    // column, so the same kernel result applies.
    alone[1].push_back(RunOp("MatMul", {row, matrices[entry]}, transpose_b));
    alone[2].push_back(RunOp("MatMul", {matrices[0], column}, {{"T", DT_FLOAT16}}));
    EXPECT_EQ(alone[0].back(), HalfKernelProduct(matrices[entry], column, {7, 1}));
    EXPECT_EQ(alone[1].back(), HalfKernelProduct(matrices[entry], row, {1, 7}));
  }
  const TestTensor columns = {{3, 45, 1}, DT_FLOAT, floats.bytes};
  EXPECT_EQ(Entries(RunOp("MatMul", {halves, columns}, {{"T", DT_FLOAT16}})), alone[0]);
  EXPECT_EQ(Entries(RunOp("MatMul", {Floats({3, 1, 45}, floats.values()), halves}, transpose_b)),
            alone[1]);
  // The matrix without a batch axis has to serve all three columns.
  EXPECT_EQ(Entries(RunOp("MatMul", {matrices[0], columns}, {{"T", DT_FLOAT16}})), alone[2]);
}

TEST(FullyConnected, GivesEachUnitItsBiasAndActivation) {
  // Each unit weighs all four values of an entry. Entry 0 holds 0 to 3: the first unit gives 6 + 1
  // = 7 and the second 0 - 2 * 3 + 8 = 2. Entry 1 holds 4 to 7: 22 + 1 = 23, and 4 - 14 + 8 = -2,
  // which RELU turns into 0.
  const TestTensor weight = Floats({2, 2, 1, 2}, {1, 1, 1, 1, 1, 0, 0, -2});
  EXPECT_EQ(RunOp("FullyConnected", {Counting({2, 2, 1, 2}), weight, Floats({2}, {1, 8})},
                  {{"activation", "RELU"}}),
            Floats({2, 2, 1, 1}, {7, 2, 23, 0}));
}

TEST(MatMul, RefusesOperandsThatDoNotFit) {
  const TestTensor a = Counting({2, 3, 4}), image = Counting({1, 2, 1, 2});
  // Some rows differ from a valid call in one detail. The bias of three meets a product with one
  // column, and the bias of two a product with three. The first FullyConnected weight has the four
  // values a unit needs, but as 2x2x1 instead of 2x1x2.
  ExpectRefused({
      {"greater than or equal to 2", "MatMul", {a, Counting({4})}},
      {"not equal: 2 vs. 3", "MatMul", {a, Counting({3, 4, 5})}},
      {"should has rank 2", "MatMul", {a, Counting({1, 2, 4, 5})}},
      {"column 4 must be equal to B's row 3", "MatMul", {a, a}},
      {"bias' dim", "MatMul", {a, Counting({4, 1}), Counting({3})}},
      {"bias->size()", "MatMul", {Counting({1, 4}), a, Counting({2})}, {{"transpose_b", true}}},
      {"halves and floats only, not DT_INT32",
       "MatMul",
       {HalfMatrix(), Ints({3, 1}, {1, 2, 3})},
       {{"T", DT_FLOAT16}}},
      {"takes no bias",
       "MatMul",
       {HalfMatrix(), Counting({3, 1}), Counting({1})},
       {{"T", DT_FLOAT16}}},
      {"takes no bias",
       "MatMul",
       {HalfMatrix(), Counting({3, 2}), Counting({2})},
       {{"T", DT_FLOAT16}}},
      {"The shape of Input", "FullyConnected", {image, Counting({3, 2, 2, 1})}},
      {"shape of Bias", "FullyConnected", {image, image, Counting({2})}},
  });
}

}  // namespace
}  // namespace vexa::test
