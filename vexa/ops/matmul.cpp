// C = A * B over the last two axes, with either operand transposed. Input 2 is an optional bias
// with one value for each column.
#include "vexa/core/registry/ops_registry.h"
#include "vexa/ops/arm/fp16_gemv.h"
#include "vexa/ops/delegator/gemm.h"
#include "vexa/ops/delegator/gemv.h"

namespace vexa::ops {
namespace {

using delegator::StoredMatrix;

class MatMulOpBase : public Operation {
 public:
  explicit MatMulOpBase(OpConstructContext* context)
      : Operation(context),
        transpose_a_(GetOptionalArg("transpose_a", false)),
        transpose_b_(GetOptionalArg("transpose_b", false)) {}

 protected:
  struct Product {
    StoredMatrix a, b;
    index_t batch, rows, cols, depth;
    Shape output_shape;
  };

  // Refuses operands that do not fit together.
  Product Validate() const {
    const Tensor* A = Input(0);
    const Tensor* B = Input(1);
    const index_t lhs_rank = A->dim_size(), rhs_rank = B->dim_size();
    VEXA_REQUIRE(lhs_rank >= 2 && rhs_rank >= 2, "rank should be greater than or equal to 2");
    if (lhs_rank == rhs_rank) {
      for (index_t i = 0; i < lhs_rank - 2; ++i) {
        VEXA_REQUIRE(A->dim(i) == B->dim(i), "batch dimensions are not equal: ", A->dim(i), " vs. ",
                     B->dim(i));
      }
    } else {
      VEXA_REQUIRE(lhs_rank == 2 || rhs_rank == 2,
                   "Either lhs or rhs matrix should has rank 2 for non-batched matrix "
                   "multiplication");
    }
    const StoredMatrix a = {A, A->dim(lhs_rank - 2), A->dim(lhs_rank - 1), transpose_a_,
                            lhs_rank >= rhs_rank};
    const StoredMatrix b = {B, B->dim(rhs_rank - 2), B->dim(rhs_rank - 1), transpose_b_,
                            rhs_rank >= lhs_rank};
    const index_t lhs_depth = a.transpose ? a.rows : a.cols;
    const index_t rhs_depth = b.transpose ? b.cols : b.rows;
    VEXA_REQUIRE(lhs_depth == rhs_depth, "the number of A's column ", lhs_depth,
                 " must be equal to B's row ", rhs_depth);

    const index_t rows = a.transpose ? a.cols : a.rows, cols = b.transpose ? b.rows : b.cols;
    Shape shape = (a.batched ? A : B)->shape();
    shape.resize(shape.size() - 2);
    const index_t batch = ElementCount(shape);
    shape.insert(shape.end(), {rows, cols});
    return {a, b, batch, rows, cols, lhs_depth, shape};
  }

  const bool transpose_a_;
  const bool transpose_b_;
};

class MatMulOp : public MatMulOpBase {
 public:
  explicit MatMulOp(OpConstructContext* context)
      : MatMulOpBase(context),
        gemm_(delegator::Create<delegator::Gemm>(context, delegator::GemmParam())),
        gemv_(delegator::Create<delegator::Gemv>(context)) {}

  VexaStatus Run(OpContext* context) override {
    const auto [a, b, batch, rows, cols, depth, output_shape] = Validate();
    const Tensor* bias = OptionalInput(2);
    Tensor* C = Output(0);
    VEXA_RETURN_IF_ERROR(C->Resize(output_shape));

    if (rows == 1 && transpose_b_) {
      return gemv_->Compute(context, b.tensor, a.tensor, bias,
                            {batch, cols, depth, b.batched, a.batched}, C);
    }
    if (cols == 1 && !transpose_a_) {
      VEXA_RETURN_IF_ERROR(gemv_->Compute(context, a.tensor, b.tensor, nullptr,
                                          {batch, rows, depth, a.batched, b.batched}, C));
    } else {
      VEXA_RETURN_IF_ERROR(gemm_->Compute(context, a, b, batch, false, C));
    }
    if (bias != nullptr) AddToRows(context, bias, cols, C);
    return VEXA_SUCCESS;
  }

 private:
  static void AddToRows(OpContext* context, const Tensor* bias, index_t cols, Tensor* output) {
    VEXA_REQUIRE(bias->dim_size() == 1 && bias->dim(0) == cols, "bias' dim should be <= 2.");
    if (output->size() == 0) return;
    const float* values = bias->data<float>();
    float* out = output->mutable_data<float>();
    context->thread_pool()->ParallelFor(output->size() / cols, [&](index_t row) {
      for (index_t col = 0; col < cols; ++col) out[row * cols + col] += values[col];
    });
  }

  std::unique_ptr<delegator::Gemm> gemm_;
  std::unique_ptr<delegator::Gemv> gemv_;
};

// A matrix of halves and a vector of floats give a vector of floats.
class HalfMatMulOp : public MatMulOpBase {
 public:
  using MatMulOpBase::MatMulOpBase;

  VexaStatus Run(OpContext* context) override {
    const auto [a, b, batch, height, width, depth, c_shape] = Validate();
    Tensor* C = Output(0);
    C->SetDtype(DT_FLOAT);
    VEXA_RETURN_IF_ERROR(C->Resize(c_shape));
    VEXA_REQUIRE(batch == 1, "matmul fp16 only support batch = 1 now");

    const bool a_is_matrix = width == 1 && !transpose_a_ && HaveTypes(a.tensor, b.tensor);
    const bool b_is_matrix = height == 1 && transpose_b_ && HaveTypes(b.tensor, a.tensor);
    if (!a_is_matrix && !b_is_matrix) {
      VEXA_LOG(INFO) << "Matmul fp16 gemv args: " << height << " " << width << " " << transpose_a_
                     << " " << transpose_b_;
      VEXA_REFUSE("Matmul fp16 Op only support fp32[1,k]·fp16[w,k]T or fp16[w,k]·fp32[k,1] now!");
    }
    const Tensor* matrix = a_is_matrix ? a.tensor : b.tensor;
    const Tensor* vector = a_is_matrix ? b.tensor : a.tensor;
    FP16Gemv(context, matrix->data<half>(), vector->data<float>(), C->size(), depth,
             C->mutable_data<float>());
    return VEXA_SUCCESS;
  }

 private:
  static bool HaveTypes(const Tensor* matrix, const Tensor* vector) {
    return matrix->dtype() == DT_FLOAT16 && vector->dtype() == DT_FLOAT;
  }
};

}  // namespace

void RegisterMatMul(OpRegistry* registry) {
  registry->Register<MatMulOp>("MatMul", RT_CPU, DT_FLOAT);
  registry->Register<HalfMatMulOp>("MatMul", RT_CPU, DT_FLOAT16);
}

}  // namespace vexa::ops
