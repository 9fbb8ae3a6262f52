#pragma once

#include <vector>

#include "vexa/ops/delegator/gemm.h"
#include "vexa/utils/function_ref.h"

namespace vexa::ops::arm {

// Repacks both operands into panels of eight lines, so that each 8x8 tile of the product is summed
// in registers from two sequential streams.
class Gemm : public delegator::Gemm {
 public:
  explicit Gemm(const delegator::GemmParam& param = delegator::GemmParam())
      : should_cache_pack_(param.should_cache_pack) {}

  // Ends a stretch of a row of a row-major product once its values are final: called with the
  // product's number in the batch, the row and the values, on whichever thread computed them.
  using RowEpilogue = FunctionRef<void(index_t entry, index_t row, float* values, index_t count)>;

  // For operands in plain memory. No extent is 0. Every value of the output passes through `end`
  // once, if it is given.
  void Multiply(OpContext* context, const float* lhs, const float* rhs,
                const delegator::GemmShape& shape, float* output,
                const RowEpilogue* end = nullptr) const;
  // The same for a left operand that is a weight: its matrices are the same at every call, so the
  // first call packs them for all. `ForgetWeight` makes the next call pack them again.
  void MultiplyWeight(OpContext* context, const float* lhs, const float* rhs,
                      const delegator::GemmShape& shape, float* output,
                      const RowEpilogue* end = nullptr);
  void ForgetWeight();

 private:
  enum class Side { kNone, kLhs, kRhs };

  void DoCompute(OpContext* context, const Tensor& lhs, const Tensor& rhs,
                 const delegator::GemmShape& shape, float* output) override;
  // `lines` has the depth along its rows.
  void CacheWeight(OpContext* context, Side side, const Tensor& weight,
                   MatrixMap<const float> lines);

  const bool should_cache_pack_;
  Side cached_side_ = Side::kNone;
  std::vector<float> pack_cache_;  // the packed matrices of the cached side, one after the other
};

}  // namespace vexa::ops::arm
