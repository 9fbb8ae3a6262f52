/*
 * Computes, for one output row or column, the four source samples and weights of bicubic resizing,
 * and settles the output size. BuildCubicTaps maps the output position to a source position,
 * rounds its fraction to a table step and looks the weights up in one of two tables built at
 * compile time. The coordinate mode chooses both the mapping and the edge handling.
 */
#include "vexa/ops/common/bicubic_base.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace vexa::ops {
namespace {

// The cubic convolution kernel at the distances x and x + 1.
struct CubicCoeffs {
  float near, far;
};

using CubicCoeffTable = std::array<CubicCoeffs, kCubicTableSize + 1>;

constexpr CubicCoeffTable MakeCubicCoeffTable(float a) {
  CubicCoeffTable table{};
  // Both ends are included, since a fraction can round up to a full step of kCubicTableSize. At x
  // = 0 the pair is {1, 0}, and at x = 1 it is {0, 0}.
  for (int i = 0; i <= kCubicTableSize; ++i) {
    const float x = static_cast<float>(i) / kCubicTableSize;
    const float y = x + 1;
    table[i] = {x * (x * ((a + 2) * x - (a + 3))) + 1, y * (8 * a + y * (y * a - 5 * a)) - 4 * a};
  }
  return table;
}

constexpr CubicCoeffTable kHalfPixelTable = MakeCubicCoeffTable(-0.5f);
constexpr CubicCoeffTable kSharpTable = MakeCubicCoeffTable(-0.75f);

float SourcePosition(CoordinateMode mode, index_t position, index_t out_size, float scale) {
  // Aligns pixel centres: at scale 0.5, position 0 maps to -0.25, outside the image.
  const float centred = (static_cast<float>(position) + 0.5f) * scale - 0.5f;
  if (mode == CoordinateMode::HALF_PIXEL) return centred;
  if (mode == CoordinateMode::PYTORCH_HALF_PIXEL) return out_size > 1 ? centred : 0;
  return static_cast<float>(position) * scale;
}

void Renormalize(std::array<float, 4>& weights) {
  constexpr float kSmallestSum = 1000 * std::numeric_limits<float>::min();
  const float sum = std::accumulate(weights.begin(), weights.end(), 0.0f);
  // Dividing by a sum this close to zero would blow the weights up.
  if (std::abs(sum) < kSmallestSum) return;
  for (float& weight : weights) weight *= 1 / sum;
}

}  // namespace

CubicTaps BuildCubicTaps(CoordinateMode mode, index_t position, index_t out_size, index_t in_size,
                         float scale) {
  const float source = SourcePosition(mode, position, out_size, scale);
  const float base = std::floor(source);
  const long offset = std::lrint((source - base) * kCubicTableSize);

  const bool half_pixel = mode == CoordinateMode::HALF_PIXEL;
  const CubicCoeffTable& table = half_pixel ? kHalfPixelTable : kSharpTable;
  // With f the fraction, the four samples lie at distances 1 + f, f, 1 - f and 2 - f, so the right
  // pair is read from the mirrored entry.
  const CubicCoeffs left = table[offset];
  const CubicCoeffs right = table[kCubicTableSize - offset];
  CubicTaps taps = {{}, {left.far, left.near, right.near, right.far}};
  for (int k = 0; k < 4; ++k) {
    const index_t wanted = static_cast<index_t>(base) - 1 + k;
    taps.index[k] = std::clamp<index_t>(wanted, 0, in_size - 1);
    // For a source of -0.25 the wanted samples are -2, -1, 0 and 1. The first two are clamped to 0
    // and lose their weight, and the others are then rescaled to sum to 1.
    if (half_pixel && taps.index[k] != wanted) taps.weight[k] = 0;
  }
  if (half_pixel) Renormalize(taps.weight);
  return taps;
}

ResizeBicubicOpBase::ResizeBicubicOpBase(OpConstructContext* context)
    : Operation(context),
      align_corners_(GetOptionalArg("align_corners", false)),
      coordinate_transformation_mode_(
          GetOptionalArg("coordinate_transformation_mode", CoordinateMode::ASYMMETRIC)),
      size_(GetRepeatedArgs<index_t>("size")) {}

HeightWidth ResizeBicubicOpBase::OutputImageSize() const {
  // Any other "size", such as an empty list or one with a zero, falls through to input 1.
  if (size_.size() == 2 && size_[0] > 0 && size_[1] > 0) return {size_[0], size_[1]};
  VEXA_REQUIRE(InputSize() >= 2);
  const auto [out_height, out_width] = ReadSizeTensor(*Input(1));
  VEXA_REQUIRE(out_height > 0 && out_width > 0);
  return {out_height, out_width};
}

}  // namespace vexa::ops
