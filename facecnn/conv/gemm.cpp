/*
 * Multiplies 8-bit filter weights by input windows stored as rows, and passes each dot product
 * through the output stage. Gemm takes the channels by fours and then singly, and MultiplyRows
 * walks each window in steps of 16, 8 and 1 bytes. The accumulator type it is given decides how
 * wide the partial sums are.
 */
#include "facecnn/conv/conv_kernel.h"
#include "platform/neon.h"

namespace facecnn {
namespace {

// One dot product in the making. No more than two products meet in a 16-bit lane.
struct ExactDot {
  int32x4_t lanes = vdupq_n_s32(0);

  void Add16(const int8_t* a, const int8_t* b) {
    const int16x8_t products = vmull_s8(vld1_s8(a + 8), vld1_s8(b + 8));
    // Even a weight of -128 is fine here: two products with inputs within ±127 reach at most 2 *
    // 128 * 127 = 32512, which fits the lane before the pairwise widening to 32 bits.
    lanes = vpadalq_s16(lanes, vmlal_s8(products, vld1_s8(a), vld1_s8(b)));
  }
  void Add8(const int8_t* a, const int8_t* b) {
    lanes = vpadalq_s16(lanes, vmull_s8(vld1_s8(a), vld1_s8(b)));
  }
  int32_t Sum() const { return vaddvq_s32(lanes); }
};

struct Acc16Dot {
  int16x8_t lanes = vdupq_n_s16(0);

  void Add16(const int8_t* a, const int8_t* b) {
    Add8(a, b);
    Add8(a + 8, b + 8);
  }
  void Add8(const int8_t* a, const int8_t* b) { lanes = vmlal_s8(lanes, vld1_s8(a), vld1_s8(b)); }
  // Widening comes before the sum across, so only the single lanes can have wrapped.
  int32_t Sum() const { return vaddvq_s32(vpaddlq_s16(lanes)); }
};

// kRows channels share each load of a column.
template <class Dot, int kRows>
void MultiplyRows(const GemmArgs& args, int first_channel) {
  const size_t depth = args.depth;
  const int8_t* weights = args.weights + first_channel * depth;
  for (int position = 0; position < args.positions; ++position) {
    const int8_t* column = args.columns + position * depth;
    Dot dots[kRows];
    size_t t = 0;
    for (; t + 16 <= depth; t += 16) {
      for (int row = 0; row < kRows; ++row) dots[row].Add16(weights + row * depth + t, column + t);
    }
    for (; t + 8 <= depth; t += 8) {
      for (int row = 0; row < kRows; ++row) dots[row].Add8(weights + row * depth + t, column + t);
    }
    for (int row = 0; row < kRows; ++row) {
      int32_t sum = dots[row].Sum();
      // The rest goes straight into the 32-bit sum for both accumulators. A depth of 27 takes one
      // step of 16, one of 8 and three here.
      for (size_t i = t; i < depth; ++i) sum = MulAdd(weights[row * depth + i], column[i], sum);
      const int channel = first_channel + row;
      args.output[channel * args.positions + position] = args.stage(channel, sum);
    }
  }
}

template <class Dot>
void Gemm(const GemmArgs& args) {
  int channel = 0;
  for (; channel + 4 <= args.channels; channel += 4) MultiplyRows<Dot, 4>(args, channel);
  for (; channel < args.channels; ++channel) MultiplyRows<Dot, 1>(args, channel);
}

}  // namespace

void GemmS8(const GemmArgs& args) { Gemm<ExactDot>(args); }
void GemmS8Acc16(const GemmArgs& args) { Gemm<Acc16Dot>(args); }

}  // namespace facecnn
