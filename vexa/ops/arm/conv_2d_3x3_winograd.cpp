// A 3x3 convolution with fewer products. The kernels and overlapping tiles of the input are
// transformed; each of the 16 or 64 positions of a transformed tile is then one matrix product over
// the channels, and the products are transformed back.
#include <algorithm>
#include <vector>

#include "vexa/ops/arm/conv_2d_base.h"
#include "vexa/ops/arm/gemm.h"
#include "vexa/ops/arm/winograd_transforms.h"

namespace vexa::ops::arm {
namespace {

constexpr int kTaps = 3;

// Up to this side an input would be mostly padding in large tiles.
constexpr index_t kMaxSmallTileInputSide = 16;

// Tiles are transformed in runs of this many, so that each of the 16 or 64 matrices is touched a
// cache line at a time.
constexpr index_t kRunLength = 16;

// The transformed square of one element of a stack of matrices, one matrix for each position.
template <typename Method, typename T>
Square<T> AcrossMatrices(T* element, index_t matrix_size) {
  return {element, Method::kIn * matrix_size, matrix_size};
}

// Moves the tiles of the planes to and from the stacks of matrices. These have a row for each
// channel, and a column for each tile of each batch entry.
template <typename Method>
class WinogradTiling {
 public:
  static constexpr index_t kPositions = Method::kIn * Method::kIn;

  WinogradTiling(utils::ThreadPool* pool, HeightWidth output_size)
      : pool_(pool), tiles_{output_size.height / Method::kOut, output_size.width / Method::kOut} {}

  index_t tiles_per_plane() const { return tiles_.area(); }

  void TransformInput(Planes<const float> input, float* matrices) const {
    const index_t matrix_size = input.plane_count() * tiles_.area();
    ForEachRun(
        input, [](index_t) {},
        [&](const float* plane, index_t first_tile, index_t count, index_t element) {
          float run[kPositions][kRunLength];
          for (index_t i = 0; i < count; ++i) {
            TransformSquare<Method::kIn, Method::Input>(
                TileOf(plane, input.width, first_tile + i),
                AcrossMatrices<Method>(&run[0][i], kRunLength));
          }
          for (index_t p = 0; p < kPositions; ++p) {
            std::copy_n(run[p], count, matrices + p * matrix_size + element);
          }
        });
  }

  // Ends each plane of `output` once its tiles are in place.
  void TransformOutput(const float* matrices, Planes<float> output,
                       const Conv2dComputeRecord& record) const {
    const index_t matrix_size = output.plane_count() * tiles_.area();
    const auto end = [&](index_t plane) {
      record.End(plane, output.plane(plane), output.image_size());
    };
    ForEachRun(output, end, [&](float* plane, index_t first_tile, index_t count, index_t element) {
      float run[kPositions][kRunLength];
      for (index_t p = 0; p < kPositions; ++p) {
        std::copy_n(matrices + p * matrix_size + element, count, run[p]);
      }
      for (index_t i = 0; i < count; ++i) {
        TransformSquare<Method::kIn, Method::Output>(
            AcrossMatrices<Method, const float>(&run[0][i], kRunLength),
            TileOf(plane, output.width, first_tile + i));
      }
    });
  }

 private:
  template <typename T>
  Square<T> TileOf(T* plane, index_t width, index_t tile) const {
    return {plane + (tile / tiles_.width * width + tile % tiles_.width) * Method::kOut, width, 1};
  }

  // Calls visit(plane, first tile, tile count, offset of that tile in a matrix), and then
  // after_plane(plane number) once all runs of a plane are done.
  template <typename T, typename AfterPlane, typename Visit>
  void ForEachRun(Planes<T> planes, const AfterPlane& after_plane, const Visit& visit) const {
    pool_->ParallelFor(planes.batch, planes.channels, [&](index_t entry, index_t channel) {
      for (index_t tile = 0; tile < tiles_.area(); tile += kRunLength) {
        visit(planes.plane(entry, channel), tile, std::min(kRunLength, tiles_.area() - tile),
              (channel * planes.batch + entry) * tiles_.area() + tile);
      }
      after_plane(entry * planes.channels + channel);
    });
  }

  utils::ThreadPool* pool_;
  HeightWidth tiles_;
};

class Conv2dK3x3Winograd : public Conv2dBase {
 public:
  using Conv2dBase::Conv2dBase;

 private:
  bool EndsPlanes() const override { return true; }

  HeightWidth OutputTile(const Conv2dComputeRecord& record) const override {
    const bool large = std::min(record.input.height, record.input.width) > kMaxSmallTileInputSide;
    const index_t side = large ? LargeWinograd::kOut : SmallWinograd::kOut;
    return {side, side};
  }

  void ComputeTiles(OpContext* context, const Conv2dComputeRecord& padded,
                    HeightWidth tile) override {
    RequireWindow(padded, {kTaps, kTaps}, {1, 1});
    if (tile.height == LargeWinograd::kOut) {
      Convolve<LargeWinograd>(context, padded);
    } else {
      Convolve<SmallWinograd>(context, padded);
    }
  }

  template <typename Method>
  void Convolve(OpContext* context, const Conv2dComputeRecord& padded) {
    constexpr index_t kPositions = WinogradTiling<Method>::kPositions;
    utils::ThreadPool* pool = context->thread_pool();
    const auto& [input, filter, output, padding, filter_is_weight, epilogue] = padded;
    const WinogradTiling<Method> tiling(pool, output.size());
    const index_t total_tiles = input.batch * tiling.tiles_per_plane();
    float* factors = ScratchPlanes(context, 1, kPositions, {input.channels, total_tiles}).data;
    float* products = ScratchPlanes(context, 1, kPositions, {output.channels, total_tiles}).data;

    if (!filter_is_weight || out_tile_size_ != Method::kOut) {
      TransformFilter<Method>(pool, filter);
      gemm_.ForgetWeight();
    }
    tiling.TransformInput(input, factors);
    const delegator::GemmShape shape = {
        .batch = kPositions, .rows = output.channels, .cols = total_tiles, .depth = input.channels};
    if (filter_is_weight) {
      gemm_.MultiplyWeight(context, transformed_filter_.data(), factors, shape, products);
    } else {
      gemm_.Multiply(context, transformed_filter_.data(), factors, shape, products);
    }
    tiling.TransformOutput(products, output, padded);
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
