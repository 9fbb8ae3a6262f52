#pragma once

#include <vector>

#include "vexa/ops/delegator/gemm.h"

namespace vexa::ops::arm {

// Repacks both operands into panels of eight lines, so that each 8x8 tile of the product is summed
// in registers from two sequential streams.
class Gemm : public delegator::Gemm {
 public:
  explicit Gemm(const delegator::GemmParam& param = delegator::GemmParam())
      : should_cache_pack_(param.should_cache_pack) {}

  // For operands in plain memory. No extent is 0.
  void Multiply(OpContext* context, const float* lhs, const float* rhs,
                const delegator::GemmShape& shape, float* output) const;

 private:
  enum class Side { kNone, kLhs, kRhs };

  void DoCompute(OpContext* context, const Tensor& lhs, const Tensor& rhs,
                 const delegator::GemmShape& shape, float* output) override;
  // `lines` has the depth along its rows.
  void CacheWeight(OpContext* context, Side side, const Tensor& weight,
                   MatrixMap<const float> lines);

  const bool should_cache_pack_;
  Side cached_side_ = Side::kNone;
  std::vector<float> pack_cache_;
};

}  // namespace vexa::ops::arm
