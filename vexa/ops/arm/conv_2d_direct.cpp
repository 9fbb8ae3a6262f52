// Convolutions computed as they are defined. A tile of four columns, one or two rows and a few
// output channels is summed in registers: over the input channels, the kernel's rows and its
// columns, in that order. One body serves all; a window known at compile time unrolls it.
#include "vexa/ops/arm/conv_2d_base.h"
#include "vexa/ops/arm/vectors.h"

namespace vexa::ops::arm {
namespace {

struct Window {
  HeightWidth kernel;
  HeightWidth strides;
  HeightWidth dilations = {1, 1};
};

struct Tiling {
  int rows = 1;
  int channels = 4;
  Rounding rounding = Rounding::kFused;
};

// Rounds each product before adding it. Which windows do so is part of their results, not of
// their speed.
constexpr Tiling kUnfused = {.rounding = Rounding::kSeparate};

// The tile at (y, x) of the output channels from `oc` on.
template <int kChannels, Tiling kTiling>
[[gnu::always_inline]] inline void ComputeTile(const Conv2dComputeRecord& record,
                                               const Window& window, index_t entry, index_t oc,
                                               index_t y, index_t x) {
  const auto& [input, filter, output, padding, filter_is_weight, epilogue] = record;
  const auto [kernel, strides, dilations] = window;
  const index_t filter_stride = input.channels * kernel.area();
  const index_t row_stride = strides.height * input.width;
  const float* weights = filter.data + oc * filter_stride;
  float32x4_t sums[kChannels][kTiling.rows] = {};
  for (index_t ic = 0; ic < input.channels; ++ic) {
    const float* corner = input.plane(entry, ic) + y * row_stride + x * strides.width;
    for (index_t ky = 0; ky < kernel.height; ++ky) {
      for (index_t kx = 0; kx < kernel.width; ++kx, ++weights) {
        const float* tap = corner + ky * dilations.height * input.width + kx * dilations.width;
        VEXA_UNROLL
        for (int row = 0; row < kTiling.rows; ++row) {
          const float32x4_t values = LoadStrided(tap + row * row_stride, strides.width);
          VEXA_UNROLL
          for (int c = 0; c < kChannels; ++c) {
            sums[c][row] = MultiplyAdd<kTiling.rounding>(sums[c][row], values,
                                                         vdupq_n_f32(weights[c * filter_stride]));
          }
        }
      }
    }
  }
  VEXA_UNROLL
  for (int c = 0; c < kChannels; ++c) {
    VEXA_UNROLL
    for (int row = 0; row < kTiling.rows; ++row) {
      vst1q_f32(output.plane(entry, oc + c) + (y + row) * output.width + x, sums[c][row]);
    }
  }
}

// `window_of` gives the window inside the tasks, where a constant one can be folded. Each band of
// rows is ended as soon as it is computed.
template <Tiling kTiling, typename WindowOf>
void Convolve(utils::ThreadPool* pool, const Conv2dComputeRecord& padded, WindowOf window_of) {
  const index_t tile_rows = padded.output.height / kTiling.rows;
  const auto compute_band = [&](index_t band, index_t block) {
    const index_t entry = band / tile_rows, y = band % tile_rows * kTiling.rows;
    ComputeChannelBlock<kTiling.channels>(
        block * kTiling.channels, padded.output.channels, [&]<int kChannels>(index_t oc) {
          const Conv2dComputeRecord record = padded;  // a copy, which no store can change
          const Window window = window_of();
          for (index_t x = 0; x < record.output.width; x += kLanes) {
            ComputeTile<kChannels, kTiling>(record, window, entry, oc, y, x);
          }
          for (index_t channel = oc; channel < oc + kChannels; ++channel) {
            record.End(entry * record.output.channels + channel,
                       record.output.plane(entry, channel) + y * record.output.width,
                       kTiling.rows * record.output.width);
          }
        });
  };
  pool->ParallelFor(padded.output.batch * tile_rows,
                    RoundUpDiv(padded.output.channels, kTiling.channels), compute_band);
}

class Conv2dGeneral : public Conv2dBase {
 public:
  using Conv2dBase::Conv2dBase;

 private:
  bool EndsPlanes() const override { return true; }

  HeightWidth OutputTile(const Conv2dComputeRecord&) const override { return {1, kLanes}; }

  void ComputeTiles(OpContext* context, const Conv2dComputeRecord& padded, HeightWidth) override {
    Convolve<kUnfused>(context->thread_pool(), padded, [&] {
      return Window{padded.filter.size(), window_.strides, window_.dilations};
    });
  }
};

template <int kHeight, int kWidth, int kStride, Tiling kTiling = Tiling{}>
class Conv2dKxK : public Conv2dBase {
 public:
  using Conv2dBase::Conv2dBase;

  static void Register(OpDelegatorRegistry* registry) {
    registry->Register<Conv2dKxK, Conv2dParam>(
        {kName, ImplType::NEON, delegator::KernelTag(kWindow.kernel, kWindow.strides)});
  }

 private:
  static constexpr Window kWindow = {{kHeight, kWidth}, {kStride, kStride}};

  bool EndsPlanes() const override { return true; }

  HeightWidth OutputTile(const Conv2dComputeRecord&) const override {
    return {kTiling.rows, kLanes};
  }

  void ComputeTiles(OpContext* context, const Conv2dComputeRecord& padded, HeightWidth) override {
    RequireWindow(padded, kWindow.kernel, kWindow.strides);
    Convolve<kTiling>(context->thread_pool(), padded, [] { return kWindow; });
  }
};

using Conv2dK3x3S1 = Conv2dKxK<3, 3, 1, Tiling{.rows = 2, .channels = 2}>;
using Conv2dK3x3S2 = Conv2dKxK<3, 3, 2>;
using Conv2dK5x5S1 = Conv2dKxK<5, 5, 1, kUnfused>;
using Conv2dK7x7S1 = Conv2dKxK<7, 7, 1>;
using Conv2dK7x7S2 = Conv2dKxK<7, 7, 2>;
using Conv2dK7x7S3 = Conv2dKxK<7, 7, 3>;
using Conv2dK1x7S1 = Conv2dKxK<1, 7, 1>;
using Conv2dK7x1S1 = Conv2dKxK<7, 1, 1>;
using Conv2dK1x15S1 = Conv2dKxK<1, 15, 1, kUnfused>;
using Conv2dK15x1S1 = Conv2dKxK<15, 1, 1, kUnfused>;

}  // namespace

void RegisterConv2dGeneralDelegator(OpDelegatorRegistry* registry) {
  registry->Register<Conv2dGeneral, Conv2dParam>({Conv2dGeneral::kName});
}

void RegisterConv2dK3x3Delegator(OpDelegatorRegistry* registry) {
  Conv2dK3x3S1::Register(registry);
  Conv2dK3x3S2::Register(registry);
}

void RegisterConv2dK5x5Delegator(OpDelegatorRegistry* registry) {
  Conv2dK5x5S1::Register(registry);
}

void RegisterConv2dK7x7Delegator(OpDelegatorRegistry* registry) {
  Conv2dK7x7S1::Register(registry);
  Conv2dK7x7S2::Register(registry);
  Conv2dK7x7S3::Register(registry);
}

void RegisterConv2dK1xNDelegator(OpDelegatorRegistry* registry) {
  Conv2dK1x7S1::Register(registry);
  Conv2dK7x1S1::Register(registry);
  Conv2dK1x15S1::Register(registry);
  Conv2dK15x1S1::Register(registry);
}

}  // namespace vexa::ops::arm
