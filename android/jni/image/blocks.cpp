/*
 * Finds the connected regions of a mask by scanning for set pixels and growing a region from each
 * one not yet visited. A `visited` map shared by all the regions of one call keeps a pixel from
 * being listed twice. The remaining functions measure, check and paint the point lists this
 * yields.
 */
#include "image/blocks.h"

#include "support/check.h"
#include "support/timer.h"

namespace qohdr {

void keep_only_bigsize(cv::Mat& mask, std::vector<Block>& blocks, float min_size) {
  const MyTimer timer("keep_only_bigsize");
  // BlockPoint stores rows and columns as int16_t, so a larger mask would overflow them.
  QO_ASSERT(mask.type() == CV_8UC1 && mask.rows <= INT16_MAX && mask.cols <= INT16_MAX);
  blocks.clear();
  cv::Mat visited = cv::Mat::zeros(mask.size(), CV_8UC1);
  const auto is_set = [&](int r, int c) { return mask.at<uint8_t>(r, c) != 0; };
  for (int r = 0; r < mask.rows; ++r) {
    for (int c = 0; c < mask.cols; ++c) {
      if (!is_set(r, c) || visited.at<uint8_t>(r, c)) continue;
      const BlockPoint seed = {static_cast<int16_t>(r), static_cast<int16_t>(c)};
      Block block = grow_region(seed, visited, is_set);
      if (static_cast<float>(block.size()) < min_size) {
        // Clearing during the scan is harmless, as grow_region has already taken in every pixel
        // connected to this block.
        fill_block(mask, block, 0);
      } else {
        blocks.push_back(std::move(block));
      }
    }
  }
}

std::vector<Block> recalc_block_and_sort(const cv::Mat& w, const std::vector<Block>& blocks) {
  QO_ASSERT(w.type() == CV_8UC1 && w.rows <= INT16_MAX && w.cols <= INT16_MAX);
  cv::Mat visited = cv::Mat::zeros(w.size(), CV_8UC1);
  const auto is_set = [&](int r, int c) { return w.at<uint8_t>(r, c) != 0; };
  std::vector<Block> grown;
  for (const Block& block : blocks) {
    // This must precede the at() calls, which check bounds only in debug builds.
    QO_ASSERT(lies_within(block, w.size()));
    for (const auto [r, c] : block) {
      QO_ASSERT(w.at<uchar>(r, c) > 0);
      // Blocks that have merged in `w` come out once, so the result can be shorter than `blocks`;
      // one that has split comes out in pieces.
      if (!visited.at<uint8_t>(r, c)) grown.push_back(grow_region({r, c}, visited, is_set));
    }
  }
  return grown;
}

cv::Rect block_bounding_rect(const Block& block) {
  cv::Rect bounds;
  for (const auto [r, c] : block) bounds |= cv::Rect(c, r, 1, 1);
  return bounds;
}

bool lies_within(const Block& block, cv::Size size) {
  const cv::Rect bounds = block_bounding_rect(block);
  // Clipping to the image changes the rectangle if a point lies outside. An empty block passes.
  return (bounds & cv::Rect({}, size)) == bounds;
}

void fill_block(cv::Mat& mask, const Block& block, uint8_t value) {
  for (BlockPoint point : block) mask.at<uint8_t>(point.r, point.c) = value;
}

}  // namespace qohdr
