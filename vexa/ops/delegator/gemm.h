#pragma once

#include "vexa/ops/common/matrix.h"
#include "vexa/ops/delegator/create.h"

namespace vexa::ops::delegator {

// `batch` products of a rows x depth matrix and a depth x cols matrix. The matrices of an operand
// follow each other, unless it is not batched: then one serves all products.
struct GemmShape {
  index_t batch = 1;
  index_t rows, cols, depth;
  MatrixMajor lhs_major = RowMajor;
  MatrixMajor rhs_major = RowMajor;
  MatrixMajor output_major = RowMajor;
  bool lhs_batched = true;
  bool rhs_batched = true;

  // The matrices of one product.
  MatrixMap<const float> Lhs(const float* data, index_t entry) const {
    return {data + (lhs_batched ? entry : 0) * rows * depth, lhs_major, rows, depth};
  }
  MatrixMap<const float> Rhs(const float* data, index_t entry) const {
    return {data + (rhs_batched ? entry : 0) * depth * cols, rhs_major, depth, cols};
  }
  MatrixMap<float> Output(float* data, index_t entry) const {
    return {data + entry * rows * cols, output_major, rows, cols};
  }
};

// A row-major operand as it is stored.
struct StoredMatrix {
  const Tensor* tensor;
  index_t rows, cols;
  bool transpose = false;
  bool batched = true;
};

struct GemmParam : DelegatorParam {
  explicit GemmParam(bool cache_pack = false) : should_cache_pack(cache_pack) {}

  // Whether a weight may be packed once and its own memory be given back to the system.
  bool should_cache_pack;
};

// Matrix products, into an output that has its size already.
class Gemm : public OpDelegator {
 public:
  static constexpr const char* kName = "Gemm";

  VexaStatus Compute(OpContext* context, const Tensor* lhs, const Tensor* rhs,
                     const GemmShape& shape, Tensor* output);
  VexaStatus Compute(OpContext* context, const StoredMatrix& lhs, const StoredMatrix& rhs,
                     index_t batch, bool transpose_out, Tensor* output);

 private:
  // No extent is 0.
  virtual void DoCompute(OpContext* context, const Tensor& lhs, const Tensor& rhs,
                         const GemmShape& shape, float* output) = 0;
};

}  // namespace vexa::ops::delegator
