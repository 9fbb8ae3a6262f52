/*
 * Checks the operands of batched matrix products before a kernel multiplies them. The overload for
 * stored matrices turns their transpositions into a `GemmShape` and calls the other one, which
 * compares the tensor sizes with that shape and then calls `DoCompute`.
 */
#include "vexa/ops/delegator/gemm.h"

#include <algorithm>

namespace vexa::ops::delegator {

VexaStatus Gemm::Compute(OpContext* context, const Tensor* lhs, const Tensor* rhs,
                         const GemmShape& shape, Tensor* output) {
  const index_t batch = shape.batch, rows = shape.rows, cols = shape.cols;
  VEXA_REQUIRE(output->size() == batch * rows * cols,
               "Need resize output tensor before call gemm.");
  if (output->size() == 0) return VEXA_SUCCESS;
  VEXA_REQUIRE(lhs->size() >= (shape.lhs_batched ? batch : 1) * rows * shape.depth);
  VEXA_REQUIRE(rhs->size() >= (shape.rhs_batched ? batch : 1) * shape.depth * cols);
  // A sum of no terms is 0, and kernels rely on getting no extent of 0.
  if (shape.depth == 0) {
    std::fill_n(output->mutable_data<float>(), output->size(), 0.0f);
  } else {
    DoCompute(context, *lhs, *rhs, shape, output->mutable_data<float>());
  }
  return VEXA_SUCCESS;
}

VexaStatus Gemm::Compute(OpContext* context, const StoredMatrix& lhs, const StoredMatrix& rhs,
                         index_t batch, bool transpose_out, Tensor* output) {
  // The extents are those after transposition: a stored 3 x 5 left matrix that is transposed has 5
  // rows and a depth of 3.
  const index_t depth = lhs.transpose ? lhs.rows : lhs.cols;
  const index_t depth2 = rhs.transpose ? rhs.cols : rhs.rows;
  VEXA_REQUIRE(depth == depth2, "Matrices that multiply have inconsistent depth dim: ", depth,
               " vs. ", depth2);
  // Nothing is moved to transpose a matrix. The same row-major memory, read as column-major with
  // its extents exchanged, is the transpose.
  const auto major = [](bool transpose) { return transpose ? ColMajor : RowMajor; };
  return Compute(context, lhs.tensor, rhs.tensor,
                 {.batch = batch,
                  .rows = lhs.transpose ? lhs.cols : lhs.rows,
                  .cols = rhs.transpose ? rhs.rows : rhs.cols,
                  .depth = depth,
                  .lhs_major = major(lhs.transpose),
                  .rhs_major = major(rhs.transpose),
                  .output_major = major(transpose_out),
                  .lhs_batched = lhs.batched,
                  .rhs_batched = rhs.batched},
                 output);
}

}  // namespace vexa::ops::delegator
