/*
 * Compares the matrix-matrix and matrix-vector kernels with PlainProduct, a direct triple loop in
 * double precision over row-major operands. Stored turns operands and expected results into the
 * storage order under test, and Unwritten fills the outputs with NaN before a kernel runs. The
 * tests vary storage order, batching, operand size, weight caching and half precision, each on one
 * thread and on eight.
 */
#include <cmath>

#include "tests/vexa/kernels/kernel_test.h"
#include "vexa/ops/arm/fp16_gemv.h"
#include "vexa/ops/delegator/gemm.h"
#include "vexa/ops/delegator/gemv.h"

namespace vexa::test {
namespace {

using namespace ops::delegator;
using ops::ColMajor;
using ops::RowMajor;

ON_ONE_AND_EIGHT_THREADS(MatrixProduct);

// Of row-major operands [batch or 1, rows, depth] and [batch or 1, depth, cols], plus a value for
// each row.
TestTensor PlainProduct(const TestTensor& lhs, const TestTensor& rhs, index_t batch,
                        const std::vector<double>& bias = {}) {
  const index_t rows = lhs.shape[1], depth = lhs.shape[2], cols = rhs.shape[2];
  const std::vector<double> a = lhs.AsDoubles(), b = rhs.AsDoubles();
  std::vector<float> values;
  for (index_t i = 0; i < batch * rows * cols; ++i) {
    // Splits the flat output index. With 2 rows and 3 columns, i = 10 gives entry 1, row 1 and
    // column 1.
    const index_t entry = i / cols / rows, row = i / cols % rows, col = i % cols;
    double sum = bias.empty() ? 0 : bias[row];
    for (index_t k = 0; k < depth; ++k) {
      // The remainder by the operand's own batch size makes an operand of batch 1 serve every
      // entry. With a depth of 0 the loop does not run and the sum stays at the bias or 0.
      sum += a[(entry % lhs.shape[0] * rows + row) * depth + k] *
             b[(entry % rhs.shape[0] * depth + k) * cols + col];
    }
    values.push_back(sum);
  }
  return Floats({batch, rows, cols}, values);
}

// Operands start out row-major. Column-major storage of the same matrix is the row-major storage
// of its transpose, so swapping the last two dimensions is enough.
TestTensor Stored(const TestTensor& matrices, ops::MatrixMajor major) {
  return major == RowMajor ? matrices : Permuted(matrices, {0, 2, 1});
}

// An element that a kernel skips, or adds to without setting it first, stays NaN and cannot pass
// for a result.
TestTensor Unwritten(const Shape& shape) {
  return Floats(shape, std::vector(ElementCount(shape), NAN));
}

// The last right operand is too large for the caller to pack, and on eight threads has too few
// columns for each task to pack those that it takes: it is packed in a run of its own.
TEST_P(MatrixProduct, GemmMatchesTheDefinitionInEveryStorageOrder) {
  // The depth of 0 asks for an output of zeros, which the kernel still has to write over the NaNs.
  const std::array<index_t, 3> rows_cols_depths[] = {
      {1, 13, 5}, {21, 75, 14}, {8, 16, 1}, {3, 2, 0}, {20, 72, 480}};
  for (const ImplType impl : {ImplType::NEON, ImplType::REF}) {
    for (const auto [rows, cols, depth] : rows_cols_depths) {
      // The three bits choose the storage order of the left operand, the right operand and the
      // output. For example, 5 means column-major, row-major, column-major.
      for (int bits = 0; bits < 8; ++bits) {
        const auto major = [&](int bit) { return bits & bit ? ColMajor : RowMajor; };
        // The remainder by 3 chooses the batching: 0 batches both operands, 1 only the right one
        // and 2 only the left one. At least one operand thus has the full batch of 2.
        const GemmShape shape = {2,        rows,     cols,          depth,        major(1),
                                 major(2), major(4), bits % 3 != 1, bits % 3 != 2};
        const TestTensor lhs = RandomFloats({shape.lhs_batched ? 2 : 1, rows, depth});
        const TestTensor rhs = RandomFloats({shape.rhs_batched ? 2 : 1, depth, cols}, 2);
        const TestTensor expected = Stored(PlainProduct(lhs, rhs, 2), shape.output_major);
        Tensor* output = rig_.NewTensor(Unwritten(expected.shape));
        ASSERT_EQ(Kernel<Gemm>({"Gemm", impl}, GemmParam())
                      ->Compute(rig_.context(), rig_.NewTensor(Stored(lhs, shape.lhs_major)),
                                rig_.NewTensor(Stored(rhs, shape.rhs_major)), shape, output),
                  VEXA_SUCCESS);
        EXPECT_TRUE(Near(ValueOf(*output), expected)) << MakeString(impl, " ", rows, " ", bits);
      }
    }
  }
}

// Their packed copies are too large to take all the entries of a batch at once.
TEST_P(MatrixProduct, GemmTakesLargeBatchesInGroups) {
  // Each right operand has 256 * 2400 = 614,400 values, about 2.4 MB as floats.
  constexpr index_t kBatch = 3, kRows = 5, kCols = 2400, kDepth = 256;
  for (const bool lhs_batched : {false, true}) {
    const TestTensor lhs = RandomFloats({lhs_batched ? kBatch : 1, kRows, kDepth});
    const TestTensor rhs = RandomFloats({kBatch, kDepth, kCols}, 2);
    Tensor* output = rig_.NewTensor(Unwritten({kBatch, kRows, kCols}));
    ASSERT_EQ(Kernel<Gemm>({"Gemm"}, GemmParam())
                  ->Compute(rig_.context(), rig_.NewTensor(lhs), rig_.NewTensor(rhs),
                            {.batch = kBatch,
                             .rows = kRows,
                             .cols = kCols,
                             .depth = kDepth,
                             .lhs_batched = lhs_batched},
                            output),
              VEXA_SUCCESS);
    EXPECT_TRUE(Near(ValueOf(*output), PlainProduct(lhs, rhs, kBatch))) << lhs_batched;
  }
}

TEST_P(MatrixProduct, ACachedWeightIsNotReadAgain) {
  const TestTensor values[] = {RandomFloats({1, 9, 300}), RandomFloats({1, 300, 11}, 2)};
  for (const int weight : {0, 1}) {
    // One kernel serves both runs, since whatever it keeps of the weight has to outlast the first
    // Compute.
    const auto gemm = Kernel<Gemm>({"Gemm"}, GemmParam(true));
    Tensor* operands[] = {rig_.NewTensor(values[0]), rig_.NewTensor(values[1])};
    operands[weight]->SetIsWeight(true);
    for (int run = 0; run < 2; ++run) {
      Tensor* output = rig_.NewTensor(Unwritten({1, 9, 11}));
      ASSERT_EQ(gemm->Compute(rig_.context(), operands[0], operands[1],
                              {.rows = 9, .cols = 11, .depth = 300}, output),
                VEXA_SUCCESS);
      EXPECT_TRUE(Near(ValueOf(*output), PlainProduct(values[0], values[1], 1)));
      // The weight's tensor loses its values after the first run, so the second can match only
      // with what the kernel kept. The expected product is computed from the untouched values
      // array.
      operands[weight]->Clear();
    }
  }
}

TEST_P(MatrixProduct, GemvMatchesTheDefinition) {
  const GemvShape shapes[] = {
      {2, 5, 7, true, true}, {3, 9, 16, false, true}, {2, 1, 37, true, false}};
  for (const ImplType impl : {ImplType::NEON, ImplType::REF}) {
    for (const GemvShape& shape : shapes) {
      const auto [batch, height, width, lhs_batched, rhs_batched] = shape;
      const TestTensor lhs = RandomFloats({lhs_batched ? batch : 1, height, width});
      // The vector is a matrix of one column, which lets PlainProduct compute the expected result.
      const TestTensor rhs = RandomFloats({rhs_batched ? batch : 1, width, 1}, 2);
      const TestTensor bias = RandomFloats({height}, 3);
      Tensor* output = rig_.NewTensor(Unwritten({batch, height, 1}));
      ASSERT_EQ(Kernel<Gemv>({"Gemv", impl})
                    ->Compute(rig_.context(), rig_.NewTensor(lhs), rig_.NewTensor(rhs),
                              rig_.NewTensor(bias), shape, output),
                VEXA_SUCCESS);
      EXPECT_TRUE(Near(ValueOf(*output), PlainProduct(lhs, rhs, batch, bias.AsDoubles())));
    }
  }
}

TEST_P(MatrixProduct, HalfGemvTakesEveryKindOfBlock) {
  for (const index_t width : {3, 20, 46}) {
    // The expected product is computed from this half tensor and not from the floats it was made
    // of, so rounding to half precision does not count as an error of the kernel.
    const TestTensor matrix = Halves({1, 11, width}, RandomFloats({11, width}).values());
    const TestTensor vector = RandomFloats({1, width, 1}, 2);
    std::vector<float> output(11, NAN);
    ops::FP16Gemv(rig_.context(), rig_.NewTensor(matrix)->data<half>(), vector.values().data(), 11,
                  width, output.data());
    EXPECT_TRUE(Near(Floats({1, 11, 1}, output), PlainProduct(matrix, vector, 1)));
  }
}

}  // namespace
}  // namespace vexa::test
