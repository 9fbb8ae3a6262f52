// A 3x3 convolution with fewer products. The kernels and overlapping tiles of the input are
// transformed; each of the 16 or 64 positions of a transformed tile is then one matrix product over
// the channels, and the products are transformed back.
#include <vector>

#include "vexa/ops/arm/conv_2d_base.h"
#include "vexa/ops/arm/gemm.h"
#include "vexa/ops/arm/winograd_transforms.h"

namespace vexa::ops::arm {
namespace {

constexpr int kTaps = 3;

// Up to this side an input would be mostly padding in large tiles.
constexpr index_t kMaxSmallTileInputSide = 16;

// The transformed square of one element of a stack of matrices, one matrix for each position.
template <typename Method, typename T>
Square<T> AcrossMatrices(T* element, index_t matrix_size) {
  return {element, Method::kIn * matrix_size, matrix_size};
}

// Calls visit(square of the planes, square of the matrices) for every tile. The matrices have a row
// for each channel, and a column for each tile of each batch entry.
template <typename Method, typename Pixel, typename Element, typename Visit>
void ForEachTile(utils::ThreadPool* pool, Planes<Pixel> planes, HeightWidth tiles,
                 Element* matrices, const Visit& visit) {
  const index_t matrix_size = planes.plane_count() * tiles.area();
  pool->ParallelFor(planes.batch, planes.channels, [&](index_t entry, index_t channel) {
    Element* element = matrices + (channel * planes.batch + entry) * tiles.area();
    for (index_t row = 0; row < tiles.height; ++row) {
      for (index_t col = 0; col < tiles.width; ++col) {
        Pixel* corner = planes.plane(entry, channel) + (row * planes.width + col) * Method::kOut;
        visit(Square<Pixel>{corner, planes.width, 1},
              AcrossMatrices<Method>(element++, matrix_size));
      }
    }
  });
}

class Conv2dK3x3Winograd : public Conv2dBase {
 public:
  using Conv2dBase::Conv2dBase;

 private:
  HeightWidth OutputTile(const Conv2dComputeRecord& record) const override {
    const bool large = std::min(record.input.height, record.input.width) > kMaxSmallTileInputSide;
    const index_t side = large ? LargeWinograd::kOut : SmallWinograd::kOut;
    return {side, side};
  }

  void ComputeTiles(OpContext* context, const Conv2dComputeRecord& padded,
                    HeightWidth tile) override {
    VEXA_REQUIRE(padded.filter.height == kTaps && padded.filter.width == kTaps);
    if (tile.height == LargeWinograd::kOut) {
      Convolve<LargeWinograd>(context, padded);
    } else {
      Convolve<SmallWinograd>(context, padded);
    }
  }

  template <typename Method>
  void Convolve(OpContext* context, const Conv2dComputeRecord& padded) {
    constexpr index_t kPositions = Method::kIn * Method::kIn;
    utils::ThreadPool* pool = context->thread_pool();
    const auto& [input, filter, output, padding, filter_is_weight] = padded;
    const HeightWidth tiles = {output.height / Method::kOut, output.width / Method::kOut};
    const index_t total_tiles = input.batch * tiles.area();
    float* factors = ScratchPlanes(context, 1, kPositions, {input.channels, total_tiles}).data;
    float* products = ScratchPlanes(context, 1, kPositions, {output.channels, total_tiles}).data;

    if (!filter_is_weight || out_tile_size_ != Method::kOut) TransformFilter<Method>(pool, filter);
    ForEachTile<Method>(pool, input, tiles, factors, [](auto pixels, auto elements) {
      TransformSquare<Method::kIn, Method::Input>(pixels, elements);
    });
    gemm_.Multiply(context, transformed_filter_.data(), factors,
                   {.batch = kPositions,
                    .rows = output.channels,
                    .cols = total_tiles,
                    .depth = input.channels},
                   products);
    ForEachTile<Method>(pool, output, tiles, static_cast<const float*>(products),
                        [](auto pixels, auto elements) {
                          TransformSquare<Method::kIn, Method::Output>(elements, pixels);
                        });
  }

  template <typename Method>
  void TransformFilter(utils::ThreadPool* pool, Planes<const float> filter) {
    const index_t kernels = filter.plane_count();
    transformed_filter_.resize(Method::kIn * Method::kIn * kernels);
    pool->ParallelFor(kernels, [&](index_t kernel) {
      TransformSquare<kTaps, Method::Filter>(
          {filter.plane(kernel), kTaps, 1},
          AcrossMatrices<Method>(&transformed_filter_[kernel], kernels));
    });
    out_tile_size_ = Method::kOut;
  }

  Gemm gemm_;
  std::vector<float> transformed_filter_;  // by position, output channel and input channel
  index_t out_tile_size_ = 0;              // that it was made for
};

}  // namespace

void RegisterConv2dK3x3WinogradDelegator(OpDelegatorRegistry* registry) {
  registry->Register<Conv2dK3x3Winograd, Conv2dParam>(
      {Conv2dK3x3Winograd::kName, ImplType::NEON, "K3x3Winograd"});
}

}  // namespace vexa::ops::arm
