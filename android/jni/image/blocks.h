// Blocks: the 8-connected regions of a CV_8UC1 mask of at most 32767 x 32767 pixels, each listed in
// depth-first order from its seed.
// No capture calls what this file declares; its tests and those of the highlight and sky masks do.
#pragma once

#include <array>
#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

namespace qohdr {

struct BlockPoint {
  int16_t r;
  int16_t c;

  bool operator==(const BlockPoint&) const = default;
};

using Block = std::vector<BlockPoint>;

// Steps to the eight neighbours, clockwise from below right.
inline constexpr std::array<BlockPoint, 8> kNeighbourSteps = {
    {{1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}}};

// The seed and all unvisited pixels that connect to it and pass is_member(row, column). Marks them
// with 1 in the CV_8UC1 map `visited`.
template <typename IsMember>
Block grow_region(BlockPoint seed, cv::Mat& visited, IsMember is_member) {
  struct PathEntry {
    BlockPoint point;
    uint8_t next_step;
  };
  std::vector<PathEntry> path;
  Block block;
  const auto enter = [&](BlockPoint point) {
    visited.at<uint8_t>(point.r, point.c) = 1;
    block.push_back(point);
    path.push_back({point, 0});
  };

  enter(seed);
  while (!path.empty()) {
    PathEntry& last = path.back();
    if (last.next_step == kNeighbourSteps.size()) {
      path.pop_back();
      continue;
    }
    const BlockPoint step = kNeighbourSteps[last.next_step++];
    const int r = last.point.r + step.r;
    const int c = last.point.c + step.c;
    const bool inside = r >= 0 && c >= 0 && r < visited.rows && c < visited.cols;
    if (inside && !visited.at<uint8_t>(r, c) && is_member(r, c)) {
      enter({static_cast<int16_t>(r), static_cast<int16_t>(c)});
    }
  }
  return block;
}

// Lists the blocks of at least min_size pixels, in the raster order of their first pixel, and
// clears the others from the mask.
void keep_only_bigsize(cv::Mat& mask, std::vector<Block>& blocks, float min_size);

// The blocks of `w` that hold a point of `blocks`, all of which must be set in it. They come in the
// order of those points, and each starts at its first one.
std::vector<Block> recalc_block_and_sort(const cv::Mat& w, const std::vector<Block>& blocks);

// Empty for an empty block.
cv::Rect block_bounding_rect(const Block& block);

// Whether all its points are pixels of an image of that size.
bool lies_within(const Block& block, cv::Size size);

// Sets the block's pixels in a CV_8UC1 image.
void fill_block(cv::Mat& mask, const Block& block, uint8_t value);

}  // namespace qohdr
