// The gaps around blocks of highlights. Masks are CV_8UC1 and of one size: `w` is not 0 at a
// highlight, and `gap_mask` is 1 at a gap, which is never a highlight.
// No capture calls what this file declares; its tests do.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

#include "image/blocks.h"

namespace qohdr {

struct GapPixel {
  int16_t r;
  int16_t c;
  bool absorbed = false;  // it has become a highlight
};

using Gap = std::vector<GapPixel>;

// The gap pixels to which an 8-connected path of highlights and gaps leads from the block.
Gap add_connected_gap(const Block& block, const cv::Mat& gap_mask, const cv::Mat& w);

// The same for each block that has any, on the thread pool. Blocks may share pixels of a gap.
std::vector<Gap> keep_only_connected_gaps(const std::vector<Block>& blocks, const cv::Mat& gap_mask,
                                          const cv::Mat& w);

// For each block, its points that touch a 0 of `w`. A block that fills the image has none.
std::vector<Block> detect_block_edges(const std::vector<Block>& blocks, const cv::Mat& w);

// How far an edge reaches out, in rows and columns.
struct EdgeReach {
  int long_edge;  // from this many points on, it has the large radius
  int large_radius;
  int small_radius;
};

// Absorbs the gap pixels within reach of an edge, and sets them to 255 in `w`.
void expand_highlight_area(std::vector<Gap>& gaps, const std::vector<Block>& edges, cv::Mat& w,
                           const EdgeReach& reach);

// Gives the other gap pixels a soft value in `out`, which rises with `y1` to 255 at white.
void fill_gap(const cv::Mat& y1, const std::vector<Gap>& gaps, cv::Mat& out);

}  // namespace qohdr
