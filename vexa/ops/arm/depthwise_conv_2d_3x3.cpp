// Depthwise 3x3 convolutions without a padded copy. An output row reads three input rows, and one
// that lies in the padding reads a row of zeros instead, so that every row runs the same vector
// tiles over the columns whose windows lie inside the input. Only the few columns whose windows
// overlap the padding at the sides are computed value by value.
#include <algorithm>
#include <span>

#include "vexa/ops/arm/vectors.h"
#include "vexa/ops/common/index_range.h"
#include "vexa/ops/delegator/conv_2d.h"

namespace vexa::ops::arm {
namespace {

using delegator::Conv2dComputeRecord;

constexpr int kTaps = 3;

template <int kStride>
class DepthwiseConv2dK3x3 : public delegator::DepthwiseConv2d {
 public:
  using DepthwiseConv2d::DepthwiseConv2d;

  static void Register(OpDelegatorRegistry* registry) {
    registry->Register<DepthwiseConv2dK3x3, delegator::Conv2dParam>(
        {kName, ImplType::NEON, delegator::KernelTag({kTaps, kTaps}, {kStride, kStride})});
  }

 private:
  // At stride 1 a tile of four rows and four columns reads six input rows for four output rows,
  // and its four sums are chains of multiply-adds that overlap. Measured against two rows of eight
  // columns, which load a third more per multiply-add, and four of eight, whose eight sums and nine
  // weights do not fit in the sixteen registers of some targets. At stride 2 rows share less.
  static constexpr int kTileRows = kStride == 1 ? 4 : 1;

  template <int kRows>
  static constexpr int InputRows() {
    return (kRows - 1) * kStride + kTaps;
  }

  // The same for all planes.
  struct Layout {
    HeightWidth in, out, corner;
    IndexRange inner_cols;  // the outputs whose windows miss the padding at the sides
    const float* zeros;     // a row of the input's width, read for a row of padding
  };

  // The input rows that output rows y, y + 1, ... read, as pointers to their first value.
  template <int kRows>
  struct RowWindow {
    const float* rows[InputRows<kRows>()];
    float* outputs[kRows];
  };

  bool EndsPlanes() const override { return true; }

  void DoCompute(OpContext* context, const Conv2dComputeRecord& record) override {
    RequireWindow(record, {kTaps, kTaps}, {kStride, kStride});
    const HeightWidth in = record.input.size(), out = record.output.size();
    const HeightWidth corner = record.corner();
    const std::span<float> zeros = context->Scratch<float>(in.width);
    std::ranges::fill(zeros, 0.0f);
    const Layout layout = {in, out, corner,
                           IndicesInside(-corner.width, kStride, out.width, in.width - (kTaps - 1)),
                           zeros.data()};
    context->thread_pool()->ParallelFor(record.output.plane_count(), [&](index_t plane) {
      const PlaneOperands operands = OperandsOf(record, plane);
      ComputePlane(layout, operands);
      record.End(plane, operands.output, out.area());
    });
  }

  static void ComputePlane(const Layout& layout, const PlaneOperands& plane) {
    float32x4_t weights[kTaps * kTaps];
    VEXA_UNROLL
    for (int tap = 0; tap < kTaps * kTaps; ++tap) weights[tap] = vdupq_n_f32(plane.weights[tap]);
    index_t y = 0;
    for (; y + kTileRows <= layout.out.height; y += kTileRows) {
      ComputeRows(layout, plane, weights, WindowOf<kTileRows>(layout, plane, y));
    }
    for (; y < layout.out.height; ++y) {
      ComputeRows(layout, plane, weights, WindowOf<1>(layout, plane, y));
    }
  }

  template <int kRows>
  static RowWindow<kRows> WindowOf(const Layout& layout, const PlaneOperands& plane, index_t y) {
    RowWindow<kRows> window;
    for (int row = 0; row < InputRows<kRows>(); ++row) {
      const index_t in_row = y * kStride - layout.corner.height + row;
      const bool inside = in_row >= 0 && in_row < layout.in.height;
      window.rows[row] = inside ? plane.input + in_row * layout.in.width : layout.zeros;
    }
    for (int row = 0; row < kRows; ++row) {
      window.outputs[row] = plane.output + (y + row) * layout.out.width;
    }
    return window;
  }

  template <int kRows>
  static void ComputeRows(const Layout& layout, const PlaneOperands& plane,
                          const float32x4_t* weights, const RowWindow<kRows>& window) {
    const IndexRange inner = layout.inner_cols;
    index_t x = 0;
    for (; x < inner.begin; ++x) ComputeValues(layout, plane, window, x);
    for (; x + kLanes <= inner.end; x += kLanes) ComputeTile(layout, weights, window, x);
    for (; x < layout.out.width; ++x) ComputeValues(layout, plane, window, x);
  }

  // Output columns x to x + 3 of every row of the window, whose windows lie inside.
  template <int kRows>
  [[gnu::always_inline]] static void ComputeTile(const Layout& layout, const float32x4_t* weights,
                                                 const RowWindow<kRows>& window, index_t x) {
    const index_t first = x * kStride - layout.corner.width;
    float32x4_t sums[kRows] = {};
    VEXA_UNROLL
    for (int tap = 0; tap < kTaps * kTaps; ++tap) {
      VEXA_UNROLL
      for (int row = 0; row < kRows; ++row) {
        const float* values = window.rows[row * kStride + tap / kTaps] + first + tap % kTaps;
        sums[row] = MultiplyAdd(sums[row], LoadStrided(values, kStride), weights[tap]);
      }
    }
    VEXA_UNROLL
    for (int row = 0; row < kRows; ++row) vst1q_f32(window.outputs[row] + x, sums[row]);
  }

  // Output column x of every row of the window, skipping the taps in the padding at the sides.
  template <int kRows>
  static void ComputeValues(const Layout& layout, const PlaneOperands& plane,
                            const RowWindow<kRows>& window, index_t x) {
    for (int row = 0; row < kRows; ++row) {
      float sum = 0;
      VEXA_UNROLL
      for (int tap = 0; tap < kTaps * kTaps; ++tap) {
        const index_t col = x * kStride - layout.corner.width + tap % kTaps;
        if (col >= 0 && col < layout.in.width) {
          sum += window.rows[row * kStride + tap / kTaps][col] * plane.weights[tap];
        }
      }
      window.outputs[row][x] = sum;
    }
  }
};

}  // namespace

void RegisterDepthwiseConv2dK3x3Delegator(OpDelegatorRegistry* registry) {
  DepthwiseConv2dK3x3<1>::Register(registry);
  DepthwiseConv2dK3x3<2>::Register(registry);
}

}  // namespace vexa::ops::arm
