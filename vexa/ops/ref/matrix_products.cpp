// GEMM and GEMV as plain loops on the calling thread.
#include <numeric>

#include "vexa/ops/delegator/gemm.h"
#include "vexa/ops/delegator/gemv.h"

namespace vexa::ops::ref {
namespace {

// Each output element is a row of the left matrix times a column of the right: 2 rows, 3 columns
// and depth 4 take 6 sums of 4 products.
class Gemm : public delegator::Gemm {
  void DoCompute(OpContext*, const Tensor& lhs, const Tensor& rhs,
                 const delegator::GemmShape& shape, float* output) override {
    for (index_t entry = 0; entry < shape.batch; ++entry) {
      // The shape makes accessors by row and column for each batch entry, so the loops below hold
      // no layout arithmetic.
      const auto left = shape.Lhs(lhs.data<float>(), entry);
      const auto right = shape.Rhs(rhs.data<float>(), entry);
      const auto product = shape.Output(output, entry);
      for (index_t row = 0; row < shape.rows; ++row) {
        for (index_t col = 0; col < shape.cols; ++col) {
          // Summing in a local and storing once means that the output's old contents never matter;
          // a depth of 0 stores 0.
          float sum = 0;
          for (index_t k = 0; k < shape.depth; ++k) sum += left(row, k) * right(k, col);
          product(row, col) = sum;
        }
      }
    }
  }
};

class Gemv : public delegator::Gemv {
  // The output pointer runs on across batch entries, so results are packed as batch * height
  // values. The same bias values, one per row, serve every entry.
  void Multiply(OpContext*, const float* lhs, const float* rhs, const float* bias,
                const delegator::GemvShape& shape, float* output) override {
    for (index_t entry = 0; entry < shape.batch; ++entry) {
      for (index_t h = 0; h < shape.height; ++h) {
        // The sum starts from the bias or from 0.0f. That start value must be a float, as
        // std::inner_product accumulates in its type and an integer would cut off fractions.
        const float* row = Row(lhs, shape, entry, h);
        *output++ = std::inner_product(row, row + shape.width, Vector(rhs, shape, entry),
                                       bias != nullptr ? bias[h] : 0.0f);
      }
    }
  }
};

}  // namespace

void RegisterGemmDelegator(OpDelegatorRegistry* registry) {
  registry->Register<Gemm>({Gemm::kName, ImplType::REF});
}

void RegisterGemvDelegator(OpDelegatorRegistry* registry) {
  registry->Register<Gemv>({Gemv::kName, ImplType::REF});
}

}  // namespace vexa::ops::ref
