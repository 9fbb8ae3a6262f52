// Matrix times vector, for matrices of floats and of halves.
#include "vexa/ops/delegator/gemv.h"

#include "vexa/ops/arm/fp16_gemv.h"
#include "vexa/ops/arm/vectors.h"

namespace vexa::ops {
namespace arm {
namespace {

float32x4_t LoadAsFloat(const float* values) { return vld1q_f32(values); }

// Widening a half to a float loses nothing.
float32x4_t LoadAsFloat(const half* values) {
#ifdef __aarch64__
  return vcvt_f32_f16(vld1_f16(values));
#else
  return float32x4_t{float(values[0]), float(values[1]), float(values[2]), float(values[3])};
#endif
}

// Adds the products from `position` on to `kSums` independent sums for as long as all get four.
// Returns the position reached.
template <int kSums, typename T>
index_t AddProducts(const T* row, const float* vector, index_t position, index_t width,
                    float32x4_t* sums) {
  // Goes on only while a full step fits, so no load passes the end of the row or the vector.
  for (; position + kSums * kLanes <= width; position += kSums * kLanes) {
    VEXA_UNROLL
    for (int i = 0; i < kSums; ++i) {
      const index_t at = position + i * kLanes;
      // Rounding each product separately can give other last bits than a fused step would, so
      // switching can change results.
      sums[i] =
          MultiplyAdd<Rounding::kSeparate>(sums[i], LoadAsFloat(row + at), vld1q_f32(vector + at));
    }
  }
  return position;
}

// `start` is added once, after the lanes are summed; for a width of 10, the last two products then
// follow one at a time.
float Dot(const float* row, const float* vector, index_t width, float start) {
  float32x4_t sums[2] = {};
  index_t position = AddProducts<2>(row, vector, 0, width, sums);
  float sum = start + PairwiseSum(vaddq_f32(sums[0], sums[1]));
  for (; position < width; ++position) sum += row[position] * vector[position];
  return sum;
}

float Dot(const half* row, const float* vector, index_t width) {
  float32x4_t sums[4] = {};
  index_t position = AddProducts<4>(row, vector, 0, width, sums);
  // The narrower passes carry on in the first sums, on top of what the wide one left there. A
  // width of 23 takes 16 values, skips the pass of eight, takes four, and leaves three for the
  // scalar loop.
  position = AddProducts<2>(row, vector, position, width, sums);
  position = AddProducts<1>(row, vector, position, width, sums);
  float sum = PairwiseSum(vaddq_f32(vaddq_f32(sums[3], sums[2]), vaddq_f32(sums[1], sums[0])));
  for (; position < width; ++position) sum += static_cast<float>(row[position]) * vector[position];
  return sum;
}

class Gemv : public delegator::Gemv {
  void Multiply(OpContext* context, const float* lhs, const float* rhs, const float* bias,
                const delegator::GemvShape& shape, float* output) override {
    // Each call writes one element of its own, so rows need no lock; `bias` has one value per row,
    // shared by the whole batch.
    context->thread_pool()->ParallelFor(shape.batch, shape.height, [&](index_t entry, index_t h) {
      output[entry * shape.height + h] = Dot(Row(lhs, shape, entry, h), Vector(rhs, shape, entry),
                                             shape.width, bias != nullptr ? bias[h] : 0);
    });
  }
};

}  // namespace

void RegisterGemvDelegator(OpDelegatorRegistry* registry) {
  registry->Register<Gemv>({Gemv::kName});
}

}  // namespace arm

void FP16Gemv(OpContext* context, const half* matrix, const float* vector, index_t height,
              index_t width, float* output) {
  // Row `row` starts at `row * width`, so the matrix must have no gaps between rows.
  context->thread_pool()->ParallelFor(
      height, [&](index_t row) { output[row] = arm::Dot(matrix + row * width, vector, width); });
}

}  // namespace vexa::ops
