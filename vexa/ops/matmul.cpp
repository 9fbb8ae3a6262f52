// C = A * B over the last two axes, with either operand transposed. For float operands, input 2 is
// an optional bias with one value for each column.
#include <optional>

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
    Tensor* C = Output(0);
    const Product product = Validate();
    VEXA_RETURN_IF_ERROR(C->Resize(product.output_shape));
    return Multiply(context, product, OptionalInput(2), C);
  }

 protected:
  // Float operands, into an output that has its size already.
  VexaStatus Multiply(OpContext* context, const Product& product, const Tensor* bias,
                      Tensor* C) const {
    const auto& [a, b, batch, rows, cols, depth, output_shape] = product;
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

// Operands of halves and floats, in any mix, give floats; there is no bias. A matrix of halves by
// a vector of floats keeps its halves and takes the half matrix-vector kernel, one batch entry
// after the other. Every other product widens its halves and is computed as one of floats.
class HalfMatMulOp : public MatMulOp {
 public:
  using MatMulOp::MatMulOp;

  VexaStatus Run(OpContext* context) override {
    VEXA_REQUIRE(InputSize() <= 2, "Matmul fp16 Op takes no bias.");
    const Product product = Validate();
    RequireTypes(product);
    Tensor* C = Output(0);
    C->SetDtype(DT_FLOAT);
    VEXA_RETURN_IF_ERROR(C->Resize(product.output_shape));

    const auto& [a, b, batch, rows, cols, depth, output_shape] = product;
    if (cols == 1 && !transpose_a_ && IsHalfMatrixByFloats(a.tensor, b.tensor)) {
      MultiplyByVector(context, a, b, batch, rows, depth, C);
      return VEXA_SUCCESS;
    }
    if (rows == 1 && transpose_b_ && IsHalfMatrixByFloats(b.tensor, a.tensor)) {
      MultiplyByVector(context, b, a, batch, cols, depth, C);
      return VEXA_SUCCESS;
    }
    return MultiplyWidened(context, product, C);
  }

 private:
  static void RequireTypes(const Product& product) {
    for (const Tensor* operand : {product.a.tensor, product.b.tensor}) {
      VEXA_REQUIRE(operand->dtype() == DT_FLOAT16 || operand->dtype() == DT_FLOAT,
                   "Matmul fp16 Op multiplies halves and floats only, not ",
                   DataTypeToString(operand->dtype()));
    }
  }

  static bool IsHalfMatrixByFloats(const Tensor* matrix, const Tensor* vector) {
    return matrix->dtype() == DT_FLOAT16 && vector->dtype() == DT_FLOAT;
  }

  // Each batch entry's output is one vector of `rows` values. An operand that is not batched
  // serves every entry.
  static void MultiplyByVector(OpContext* context, const StoredMatrix& matrix,
                               const StoredMatrix& vector, index_t batch, index_t rows,
                               index_t depth, Tensor* output) {
    const half* matrices = matrix.tensor->data<half>();
    const float* vectors = vector.tensor->data<float>();
    float* outputs = output->mutable_data<float>();
    for (index_t entry = 0; entry < batch; ++entry) {
      FP16Gemv(context, matrices + (matrix.batched ? entry : 0) * rows * depth,
               vectors + (vector.batched ? entry : 0) * depth, rows, depth, outputs + entry * rows);
    }
  }

  // Runs the product as one of floats, with each half operand widened first.
  VexaStatus MultiplyWidened(OpContext* context, Product product, Tensor* C) const {
    std::optional<Tensor> wide_a, wide_b;
    VEXA_RETURN_IF_ERROR(WidenIfHalf(context, &product.a.tensor, &wide_a));
    VEXA_RETURN_IF_ERROR(WidenIfHalf(context, &product.b.tensor, &wide_b));
    return Multiply(context, product, nullptr, C);
  }

  // Points a half operand at a float copy of it in this run's scratch memory. The copy's tensor
  // lives in `storage`, which must outlive every use of the operand.
  static VexaStatus WidenIfHalf(OpContext* context, const Tensor** operand,
                                std::optional<Tensor>* storage) {
    if ((*operand)->dtype() == DT_FLOAT) return VEXA_SUCCESS;
    Tensor& wide = storage->emplace(context->runtime(), DT_FLOAT, CPU_BUFFER, (*operand)->shape());
    VEXA_RETURN_IF_ERROR(context->runtime()->AllocateBufferForTensor(&wide, RENT_SCRATCH));
    const half* halves = (*operand)->data<half>();
    std::transform(halves, halves + wide.size(), wide.mutable_data<float>(),
                   [](half value) { return static_cast<float>(value); });
    *operand = &wide;
    return VEXA_SUCCESS;
  }
};

}  // namespace

void RegisterMatMul(OpRegistry* registry) {
  registry->Register<MatMulOp>("MatMul", RT_CPU, DT_FLOAT);
  registry->Register<HalfMatMulOp>("MatMul", RT_CPU, DT_FLOAT16);
}

}  // namespace vexa::ops
