// Gaussian pyramids with the kernel (1 4 6 4 1), for one-channel images of depth 8U, 8S, 16S, 32S
// (magnitudes below 2^23) and 32F. The destination is allocated; an empty dsize stands for half
// (rounded up) or twice the source's size.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

namespace qohdr {

// With OpenCV's default border, which mirrors about the edge pixel. No capture calls the reduction;
// its tests do.
void mypyrDown(const cv::Mat& src, cv::Mat& dst);
void mypyrUp(const cv::Mat& src, cv::Mat& dst, const cv::Size& dsize);
// A copy of src and maxlevel reductions.
// No capture calls this; its tests do.
void mybuildPyramid(const cv::Mat& src, std::vector<cv::Mat>& pyramid, int maxlevel);

// With a chosen border: any but the constant one for reductions, only the default for expansion.
void mytestpyrUp(const cv::Mat& src, cv::Mat& dst, const cv::Size& dsize, int borderType);
// No capture calls this; its tests do.
void mytestpyrDown(const cv::Mat& src, cv::Mat& dst, const cv::Size& dsize, int borderType);
// No capture calls this; only mybuildPyramid, which its tests run, does.
void mytestbuildPyramid(const cv::Mat& src, std::vector<cv::Mat>& dst, int maxlevel,
                        int borderType);

}  // namespace qohdr
