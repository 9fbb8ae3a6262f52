// Depthwise 3x3 convolutions without a padded copy: where the window lies inside the input, tiles
// of four columns run without tests, and the border around them is computed value by value.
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
  // With stride 1, two output rows share most of their input.
  static constexpr int kTileRows = kStride == 1 ? 2 : 1;

  // The same for all planes.
  struct Layout {
    HeightWidth in, out, corner;
    IndexRange tiled_rows, tiled_cols;
  };

  // The outputs of one axis that whole tiles of inner windows cover.
  static IndexRange TiledRange(index_t pad, index_t in, index_t out, index_t tile) {
    const IndexRange inner = IndicesInside(-pad, kStride, out, in - (kTaps - 1));
    return {inner.begin, inner.end - inner.size() % tile};
  }

  bool EndsPlanes() const override { return true; }

  void DoCompute(OpContext* context, const Conv2dComputeRecord& record) override {
    RequireWindow(record, {kTaps, kTaps}, {kStride, kStride});
    const HeightWidth in = record.input.size(), out = record.output.size();
    const HeightWidth corner = record.corner();
    const Layout layout = {in, out, corner,
                           TiledRange(corner.height, in.height, out.height, kTileRows),
                           TiledRange(corner.width, in.width, out.width, kLanes)};
    context->thread_pool()->ParallelFor(record.output.plane_count(), [&](index_t plane) {
      const PlaneOperands operands = OperandsOf(record, plane);
      ComputeTiles(layout, operands);
      ComputeBorder(layout, operands);
      record.End(plane, operands.output, out.area());
    });
  }

  static void ComputeTiles(const Layout layout, const PlaneOperands plane) {
    float32x4_t weights[kTaps * kTaps];
    VEXA_UNROLL
    for (int tap = 0; tap < kTaps * kTaps; ++tap) weights[tap] = vdupq_n_f32(plane.weights[tap]);

    for (index_t y = layout.tiled_rows.begin; y < layout.tiled_rows.end; y += kTileRows) {
      const float* in_row = plane.input + (y * kStride - layout.corner.height) * layout.in.width;
      for (index_t x = layout.tiled_cols.begin; x < layout.tiled_cols.end; x += kLanes) {
        const float* window = in_row + (x * kStride - layout.corner.width);
        float32x4_t sums[kTileRows] = {};
        VEXA_UNROLL
        for (int tap = 0; tap < kTaps * kTaps; ++tap) {
          VEXA_UNROLL
          for (int row = 0; row < kTileRows; ++row) {
            const float* values = window + (row + tap / kTaps) * layout.in.width + tap % kTaps;
            sums[row] = MultiplyAdd(sums[row], LoadStrided(values, kStride), weights[tap]);
          }
        }
        VEXA_UNROLL
        for (int row = 0; row < kTileRows; ++row) {
          vst1q_f32(plane.output + (y + row) * layout.out.width + x, sums[row]);
        }
      }
    }
  }

  static void ComputeBorder(const Layout layout, const PlaneOperands plane) {
    for (index_t y = 0; y < layout.out.height; ++y) {
      const bool has_tiles = y >= layout.tiled_rows.begin && y < layout.tiled_rows.end;
      const IndexRange done = has_tiles ? layout.tiled_cols : IndexRange{0, 0};
      float* row = plane.output + y * layout.out.width;
      for (index_t x = 0; x < done.begin; ++x) row[x] = BorderValue(layout, plane, y, x);
      for (index_t x = done.end; x < layout.out.width; ++x)
        row[x] = BorderValue(layout, plane, y, x);
    }
  }

  [[gnu::always_inline]] static float BorderValue(const Layout& layout, const PlaneOperands& plane,
                                                  index_t y, index_t x) {
    float sum = 0;
    VEXA_UNROLL
    for (int tap = 0; tap < kTaps * kTaps; ++tap) {
      const index_t row = y * kStride - layout.corner.height + tap / kTaps;
      const index_t col = x * kStride - layout.corner.width + tap % kTaps;
      if (row >= 0 && row < layout.in.height && col >= 0 && col < layout.in.width) {
        sum += plane.input[row * layout.in.width + col] * plane.weights[tap];
      }
    }
    return sum;
  }
};

}  // namespace

void RegisterDepthwiseConv2dK3x3Delegator(OpDelegatorRegistry* registry) {
  DepthwiseConv2dK3x3<1>::Register(registry);
  DepthwiseConv2dK3x3<2>::Register(registry);
}

}  // namespace vexa::ops::arm
