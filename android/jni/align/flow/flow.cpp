/*
 * Picks how many levels an image is searched on, sizes those levels and their patch grids, and
 * reads or repacks the flow that results.
 */
#include "align/flow/flow.h"

#include <algorithm>
#include <cmath>

#include "support/check.h"

namespace qohdr {

DIS_PARA dis_parameters(cv::Size image, int finest_level) {
  constexpr double kCoarsestLongSide = 32;  // pixels, roughly
  const auto [short_side, long_side] = std::minmax(image.width, image.height);
  QO_ASSERT(short_side >= kMinFlowImageSide);
  // Level sizes round up, so a short side of 3000 holds 375 patches, log2 gives 8.55, and level 8,
  // 12 pixels high, is the last that fits a patch.
  const auto last_with_a_patch = static_cast<int>(std::log2(short_side / kPatchSize));
  // Rounds to the nearest level: 4000 gives 6.97, hence level 7. A long side of 32 gives 0, below
  // the finest level, which marks the image as too small to search.
  const auto small_enough = static_cast<int>(std::log2(long_side / kCoarsestLongSide) + 0.5);
  return {.finest_level = finest_level,
          .coarsest_level = std::min(last_with_a_patch, small_enough)};
}

cv::Size level_size(cv::Size image, int level) {
  const int round_up = (1 << level) - 1;
  return {(image.width + round_up) >> level, (image.height + round_up) >> level};
}

cv::Size patch_grid(cv::Size level, const DIS_PARA& para) {
  return {(level.width - para.patch_size) / para.patch_step + 1,
          (level.height - para.patch_size) / para.patch_step + 1};
}

Flow Flow::unpack(const cv::Mat& packed) {
  cv::Mat components[2];
  cv::split(packed, components);
  return {components[0], components[1]};
}

cv::Point2f Flow::at_luma(cv::Point2f position) const {
  const cv::Size grid = size();
  // Node 0 stands at luma 7.5, and position 100 gives u = 5.78, between nodes 5 and 6. Clamping
  // first keeps u from going negative, so the cast rounds down.
  const float u = std::clamp((position.x + 0.5f) / kLevel1Tile - 0.5f, 0.f, grid.width - 1.f);
  const float v = std::clamp((position.y + 0.5f) / kLevel1Tile - 0.5f, 0.f, grid.height - 1.f);
  const int left = static_cast<int>(u), top = static_cast<int>(v);
  const int right = std::min(left + 1, grid.width - 1), bottom = std::min(top + 1, grid.height - 1);
  const float across = u - left, down = v - top;
  const auto read = [&](const cv::Mat1f& map) {
    const float upper = map(top, left) + (map(top, right) - map(top, left)) * across;
    const float lower = map(bottom, left) + (map(bottom, right) - map(bottom, left)) * across;
    return upper + (lower - upper) * down;
  };
  return {read(x), read(y)};
}

cv::Mat Flow::packed() const {
  const cv::Mat components[] = {x, y};
  cv::Mat result;
  cv::merge(components, std::size(components), result);
  return result;
}

}  // namespace qohdr
