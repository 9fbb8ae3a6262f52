// Global alignment: the one homography that explains the camera's motion between two exposures.
//
// Blocks around the corners of the second image are found in the first, a robust fit turns the
// matches into a homography, and an implausible fit is rejected. The result is a 3x3 CV_64F matrix
// that takes positions of the FIRST image (the frame) to positions of the SECOND (the reference),
// or an empty matrix: the frame then gets no global alignment.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "align/global/block_match.h"
#include "align/global/corners.h"
#include "align/global/parameters.h"

namespace qohdr {

// `I1` and `I2` are CV_8UC1 of one size; `reduced` is the 4x4 binning of `I2`. Sets
// `params.global_align_good` when nearly all blocks have hardly moved. A frame brighter than the
// reference takes blocks in the reference's shadows too.
cv::Mat estimate_global_homography(GLOBAL_ALIGN_PARA& params, const cv::Mat& I1, const cv::Mat& I2,
                                   const cv::Mat& reduced);

// The first stage: the corners whose blocks lie inside an image of the given full size, for a frame
// that may be brighter than that image (see detect_align_corners).
std::vector<CornerPoint> block_corners(const GLOBAL_ALIGN_PARA& params, const cv::Mat& reduced,
                                       cv::Size image, bool for_brighter_frame = false);

// The second stage, from such corners of `I2`.
cv::Mat homography_from_corner_blocks(GLOBAL_ALIGN_PARA& params,
                                      const std::vector<CornerPoint>& corners, const cv::Mat& I1,
                                      const cv::Mat& I2);

// The homography that takes the blocks' matches onto their corners; empty when there is none.
cv::Mat fit_block_homography(const GLOBAL_ALIGN_PARA& params,
                             const std::vector<CornerBlock>& blocks);

// Whether `H` scales by 5 % at most and keeps the image, less a margin, inside the frame.
// No capture calls this; its tests do.
bool check_homography_corners(const cv::Mat& H, int margin, cv::Size image);

}  // namespace qohdr
