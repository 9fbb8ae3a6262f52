// Finds the block around a corner of one image in another, by normalised cross-correlation.
#pragma once

#include <opencv2/core.hpp>

#include "align/global/parameters.h"

namespace qohdr {

struct CornerBlock {
  cv::Point corner;   // in the image that gave the block
  cv::Point2f match;  // centre of the best block in the image searched, to a fraction of a pixel
  float ncc;          // their correlation, up to 1
};

// The correlation above which a block's match is trusted to follow the camera.
constexpr float kMinBlockCorrelation = 0.8f;

// Searches `I1` for the block of `I2` around `corner`, which must lie inside `I2`. The whole search
// range is tried at quarter size only; the finer levels look near that match, and the finest places
// it between its positions by the shape of the correlation around the best one.
CornerBlock match_corner_block(const GLOBAL_ALIGN_PARA& params, const cv::Mat& I1,
                               const cv::Mat& I2, cv::Point corner);

}  // namespace qohdr
