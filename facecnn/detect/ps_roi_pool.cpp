#include "facecnn/detect/ps_roi_pool.h"

#include <algorithm>
#include <cmath>

namespace facecnn {
namespace {

// In map cells.
struct Interval {
  float begin, end;

  float length() const { return end - begin; }
};

Interval Bin(float first_pixel, float last_pixel, int index, int map_size,
             const PsRoiPooling& pooling) {
  constexpr float kShortestRegion = 0.1f;
  const float start = first_pixel * pooling.spatial_scale;
  const float end = (last_pixel + 1) * pooling.spatial_scale;
  const float length = std::max(end - start, kShortestRegion) / pooling.bins;
  const auto edge = [&](int i) { return std::clamp<float>(start + length * i, 0, map_size); };
  return {edge(index), edge(index + 1)};
}

// At a whole coordinate both neighbours are the same cell, which then counts twice.
float Sample(const float* map, const FixedBlobShape& shape, float x, float y) {
  const float left = std::floor(x), right = std::ceil(x);
  const float top = std::floor(y), bottom = std::ceil(y);
  const auto share = [&](float row, float row_weight, float column, float column_weight) {
    if (row >= shape.h || column >= shape.w) return 0.0f;
    const float value = map[static_cast<int>(row) * shape.w + static_cast<int>(column)];
    return value * (row_weight * column_weight);
  };
  return share(bottom, y + 1 - bottom, left, left + 1 - x) +
         share(bottom, y + 1 - bottom, right, x + 1 - right) +
         share(top, top + 1 - y, left, left + 1 - x) +
         share(top, top + 1 - y, right, x + 1 - right);
}

float PoolBin(const float* map, const FixedBlobShape& shape, Interval columns, Interval rows) {
  if (!(rows.length() > 0 && columns.length() > 0)) return 0;
  float sum = 0;
  for (float y = rows.begin; y < rows.end; ++y) {
    for (float x = columns.begin; x < columns.end; ++x) sum += Sample(map, shape, x, y);
  }
  return sum / (rows.length() * columns.length());
}

}  // namespace

std::vector<float> PsRoiPoolBilinear(const FloatBlob& maps, const FloatBox& region,
                                     const PsRoiPooling& pooling) {
  std::vector<float> pooled(pooling.outputs * pooling.bins * pooling.bins);
  for (int channel = 0; channel < std::ssize(pooled); ++channel) {
    const int row = channel / pooling.bins % pooling.bins;
    const int column = channel % pooling.bins;
    pooled[channel] = PoolBin(&maps.values[channel * maps.shape.plane()], maps.shape,
                              Bin(region.x1, region.x2, column, maps.shape.w, pooling),
                              Bin(region.y1, region.y2, row, maps.shape.h, pooling));
  }
  return pooled;
}

}  // namespace facecnn
