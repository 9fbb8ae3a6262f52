// Gaussian and Laplacian pyramids in host memory, finest level first.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

namespace qohdr {

// A fused luma level holds the 8-bit value v as (v - 128) * kLevelStep.
inline constexpr int kLevelStep = 64;

struct MatPyramid {
  std::vector<cv::Mat> all;
};

// levels + 1 images of a CV_8S or CV_32F source, which has one channel.
// No capture calls this; its tests do.
void _gaussianPyramid(const cv::Mat& src, int levels, std::vector<cv::Mat>& pyr);

// The same for one or two channels. All but the coarsest level hold detail.
// No capture calls this; its tests do.
void _laplacianPyramid(const cv::Mat& src, int levels, std::vector<cv::Mat>& pyr);

inline constexpr int kNoDetailLevel = -1;

// Collapses a CV_16S or CV_32F Laplacian pyramid in place: each level becomes the picture at its
// scale. The base under `detail_level`, which must then be a luma level, is first equalized. `dump`
// writes each level, before and after, into /tmp/hdr.
// No capture calls this; its tests do.
void _recover(MatPyramid& pyr, bool dump, int detail_level);

}  // namespace qohdr
