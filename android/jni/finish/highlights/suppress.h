// A collapsed fusion can overshoot white. Instead of clipping it, each block of highlights is
// compressed from the brightness of its surroundings upwards.
//
// `img` is CV_16SC1, and its value v stands for the grey level v / scale + 128. `weight` and
// `blocks` are those of calc_oes_mask(), at the image's size.
// No capture calls what this file declares; its tests do.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

#include "gpu/cl_image.h"
#include "image/blocks.h"

namespace qohdr {

// In place. A block's maximum lands on white at weight 1, and moves 0.3 of the way at weight 0. A
// block without surroundings is left alone.
void over_exposure_suppress(const cv::Mat& weight, const std::vector<Block>& blocks, cv::Mat& img,
                            int16_t scale);

// The same on a half-float image, all of which is rounded to 1/64 of a level.
// No capture calls this; its tests do.
void over_exposure_suppress_cli(const cv::Mat& weight, const std::vector<Block>& blocks,
                                ClImage& img);

// Raises the CV_8UC1 `dst` to `src` in the pixels of the blocks that have full weight.
// No capture calls this; its tests do.
void compensate_highlight(const cv::Mat& src, const cv::Mat& weight,
                          const std::vector<Block>& blocks, cv::Mat& dst);

// ---- Its steps. ----

// No less than 0.
int16_t get_block_max(const cv::Mat& img, const Block& block);

// The pixels outside the block that lie up to `radius` steps along the eight rays that leave it.
Block get_surrounding_points(cv::Size size, int radius, const Block& block);

// The grey levels of the block, and of its surrounding points within two steps.
std::vector<double> get_block_values(const cv::Mat& img, int16_t scale, const Block& block);
std::vector<double> get_surrounding_values(const cv::Mat& img, int16_t scale, const Block& block);

// The value above which a block is compressed: a percentile of its ring's sorted levels, the lower
// the brighter and more even the block is. Neither list is empty.
int calc_suppress_threshold(const std::vector<double>& block_levels,
                            const std::vector<double>& ring_levels, int16_t scale);

}  // namespace qohdr
