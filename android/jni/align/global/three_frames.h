// Aligns three frames to the middle one by homographies alone, on the CPU.
// No capture calls what this file declares but warp_yuv_planes(), by which the selfie capture moves
// its middle frame; its tests do.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "align/global/parameters.h"
#include "align/yuv_planes.h"

namespace qohdr {

// `Y` and `UV` are the frames' planes and `ref` must be 1. `out[k]` becomes a new frame buffer with
// frame k aligned, unless `params.skip_warp` is set. H[0] takes frame 0 to the reference, H[1] the
// reference to frame 2, and H[2] is its inverse; a rejected estimate is empty. Returns 0.
int process(GLOBAL_ALIGN_PARA& params, const std::vector<cv::Mat>& Y,
            const std::vector<cv::Mat>& UV, std::vector<cv::Mat>& out, int ref,
            std::vector<cv::Mat>& H);

// warp_all_yuv_opencv, unless `params.skip_warp` is set.
void warp_all_yuv(const GLOBAL_ALIGN_PARA& params, const std::vector<cv::Mat>& Y,
                  const std::vector<cv::Mat>& UV, std::vector<cv::Mat>& out,
                  const std::vector<cv::Mat>& H, int ref);

// Warps frame k by H[k] into a new frame buffer. The reference and frames without H[k] are copied.
void warp_all_yuv_opencv(const std::vector<cv::Mat>& Y, const std::vector<cv::Mat>& UV,
                         std::vector<cv::Mat>& out, const std::vector<cv::Mat>& H, int ref);

// Moves the pixel at p of `from` to H(p) in `to`, planes of the same sizes. The flags are
// cv::warpPerspective's.
void warp_yuv_planes(const YuvPlanes& from, const YuvPlanes& to, const cv::Mat& H, int flags,
                     int borderMode);

// The same into the frame buffer `out`.
void warp_yuv_frame_opencv(const cv::Mat& Y, const cv::Mat& UV, cv::Mat& out, const cv::Mat& H,
                           int flags, int borderMode);

// An odd curve with slope 1 at zero that halves everything beyond ±24.
// No capture calls this; its tests do.
float signed_sqrt_compress(float x);

}  // namespace qohdr
