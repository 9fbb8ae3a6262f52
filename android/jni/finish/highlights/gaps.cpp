/*
 * Finds the gap pixels that belong to highlight blocks and turns them into highlights, fully or
 * softly. Connected gaps are collected first, then those near a block's edge are absorbed into the
 * mask, and fill_gap() handles what is left. The `absorbed` flag carries the outcome from one step
 * to the next, so expansion has to precede filling.
 */
#include "finish/highlights/gaps.h"

#include <algorithm>
#include <iterator>

#include "support/check.h"
#include "support/thread_pool.h"

namespace qohdr {
namespace {

// The pixels within `radius` rows and columns of a point, as far as the image goes.
cv::Rect window_around(BlockPoint point, int radius, const cv::Mat& image) {
  // The intersection cuts the window at the border: radius 1 around row 0, column 0 leaves 2 x 2
  // pixels of the 3 x 3.
  const int side = 2 * radius + 1;
  return cv::Rect(point.c - radius, point.r - radius, side, side) & cv::Rect({}, image.size());
}

bool touches_zero(BlockPoint point, const cv::Mat& w) {
  return std::ranges::any_of(kNeighbourSteps, [&](BlockPoint step) {
    const cv::Point neighbour(point.c + step.c, point.r + step.r);
    // Positions outside the image do not count as 0, so the image border alone does not make an
    // edge.
    return cv::Rect({}, w.size()).contains(neighbour) && w.at<uint8_t>(neighbour) == 0;
  });
}

}  // namespace

Gap add_connected_gap(const Block& block, const cv::Mat& gap_mask, const cv::Mat& w) {
  QO_ASSERT(w.type() == CV_8UC1 && gap_mask.type() == CV_8UC1 && gap_mask.size() == w.size());
  QO_ASSERT(lies_within(block, w.size()));
  cv::Mat visited = cv::Mat::zeros(w.size(), CV_8UC1);
  const auto is_passable = [&](int r, int c) {
    return w.at<uint8_t>(r, c) != 0 || gap_mask.at<uint8_t>(r, c) != 0;
  };
  Gap gap;
  for (const BlockPoint seed : block) {
    // An earlier seed's region has already covered this point; growing it again would list gap
    // pixels twice.
    if (visited.at<uint8_t>(seed.r, seed.c)) continue;
    for (const auto [new_r, new_c] : grow_region(seed, visited, is_passable)) {
      // The region runs through highlights as well, but those are only the path to the gaps.
      if (gap_mask.at<uint8_t>(new_r, new_c) != 1) continue;
      QO_ASSERT(w.at<uchar>(new_r, new_c) == 0);
      gap.push_back({new_r, new_c});
    }
  }
  return gap;
}

std::vector<Gap> keep_only_connected_gaps(const std::vector<Block>& blocks, const cv::Mat& gap_mask,
                                          const cv::Mat& w) {
  std::vector<Gap> gaps(blocks.size());
  TaskGroup tasks;
  for (size_t i = 0; i < blocks.size(); ++i) {
    // Each task writes its own, already allocated element, so no lock is needed. Empty gaps are
    // erased only after the wait; from then on, positions no longer correspond to those in
    // `blocks`.
    tasks.run([&, i] { gaps[i] = add_connected_gap(blocks[i], gap_mask, w); });
  }
  tasks.wait(true);
  std::erase_if(gaps, [](const Gap& gap) { return gap.empty(); });
  return gaps;
}

std::vector<Block> detect_block_edges(const std::vector<Block>& blocks, const cv::Mat& w) {
  std::vector<Block> edges;
  for (const Block& block : blocks) {
    // An entry is added even if no point qualifies, so edges[i] belongs to blocks[i].
    std::ranges::copy_if(block, std::back_inserter(edges.emplace_back()),
                         [&](BlockPoint point) { return touches_zero(point, w); });
  }
  return edges;
}

void expand_highlight_area(std::vector<Gap>& gaps, const std::vector<Block>& edges, cv::Mat& w,
                           const EdgeReach& reach) {
  cv::Mat1b in_reach(w.size(), 0);
  for (const Block& edge : edges) {
    // With long_edge = 100, an edge of 99 points gets the small radius and one of 100 the large.
    const int radius = std::ssize(edge) < reach.long_edge ? reach.small_radius : reach.large_radius;
    for (const BlockPoint point : edge) in_reach(window_around(point, radius, w)).setTo(1);
  }
  for (Gap& gap : gaps) {
    for (GapPixel& pixel : gap) {
      // Tests the separate reach mask and not `w`, so a pixel that two gaps share is marked as
      // absorbed in both.
      if (pixel.absorbed || !in_reach(pixel.r, pixel.c)) continue;
      w.at<uint8_t>(pixel.r, pixel.c) = 255;
      pixel.absorbed = true;
    }
  }
}

void fill_gap(const cv::Mat& y1, const std::vector<Gap>& gaps, cv::Mat& out) {
  constexpr int kRampStart = 160;
  QO_ASSERT(y1.type() == CV_8UC1 && out.type() == CV_8UC1 && out.size() == y1.size());
  for (const Gap& gap : gaps) {
    for (const auto [r, c, absorbed] : gap) {
      if (absorbed) continue;
      const int above = std::max(y1.at<uint8_t>(r, c) - kRampStart, 0);
      // Level 207 gives 47 * 255 / 95 = 126; 160 and below give 0, and 255 gives 255.
      out.at<uint8_t>(r, c) = static_cast<uint8_t>(above * 255 / (255 - kRampStart));
    }
  }
}

}  // namespace qohdr
