// Finds the over-exposed regions of a scene, at a quarter of its size. Highlights are what is
// bright even in the dark exposure. They then take in the gaps beside them, which are clipped in
// the bright exposure without being highlights: fully near their edge, and softly further out.
// No capture calls what this file declares; its tests do.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "image/blocks.h"

namespace qohdr {

// At full size.
struct OverExposure {
  cv::Mat mask;  // CV_32FC1: how fully a pixel of a block is a highlight, 0 to 1; 0 elsewhere
  std::vector<Block> blocks;
};

// From three CV_8UC1 luma planes of one size, darkest first.
OverExposure calc_oes_mask(const cv::Mat& src_y0, const cv::Mat& src_y1, const cv::Mat& src_y2);

// Its first step, with thresholds that follow the histogram of `y0`. Sets the highlights to 255 in
// `w` and the gaps to 1 in `gap_mask`; both are CV_8UC1, of the planes' size and all 0 before.
void filter_y0(const cv::Mat& y0, const cv::Mat& y1, const cv::Mat& y2, cv::Mat& w,
               cv::Mat& gap_mask);

}  // namespace qohdr
