// A frame on the GPU, and the small copies of it on which motion is analysed.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "gpu/cl_image.h"

namespace qohdr {

// A handle: copies of it share the planes, which go back to the pool with their last owner.
struct GpuFrame {
  SharedImage y;   // CV_8UC1
  SharedImage uv;  // CV_8UC2, half the width and height

  cv::Size size() const { return y->dims(); }
};

using GpuFrames = std::vector<GpuFrame>;

// The frames in a capture's slots. They must all be there, and of one size.
GpuFrames frames_of(const SharedImages& Y, const SharedImages& UV);

// With undefined contents.
GpuFrame allocate_frame(cv::Size size);

// A frame drawn on the host: the low-light deghosting's host frames, which its tests run, and the
// fill of a flash dark frame.
GpuFrame upload_frame(const cv::Mat& nv12);
cv::Mat download_frame(const GpuFrame& frame);
void copy_frame(const GpuFrame& src, const GpuFrame& dst);

// The frame's pixels along a side of a pixel of binned_by_4() and of the masks drawn on it.
constexpr int kBinning = 4;

// A frame on the host, reduced, with its sides rounded down to even numbers.
struct BinnedFrame {
  cv::Mat nv12;
  cv::Mat bgr;

  cv::Mat luma() const { return nv12.rowRange(0, bgr.rows); }
};

BinnedFrame binned_by_4(const GpuFrame& frame);
// The NV12 half of the above, without the BGR.
cv::Mat binned_nv12_by_4(const GpuFrame& frame);
// Its luma alone.
cv::Mat binned_luma_by_4(const GpuFrame& frame);
BinnedFrame binned_by_8(const GpuFrame& frame);

// CV_8UC3 at a quarter of the width and height, converted on the GPU.
cv::Mat quarter_bgr(const GpuFrame& frame);

}  // namespace qohdr
