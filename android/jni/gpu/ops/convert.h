// Depth conversions on the GPU. Values keep their scale; integers are rounded and saturated.
#pragma once

#include "gpu/cl_image.h"

namespace qohdr {

// dst = src * scale + shift, between any of CV_8U, CV_16S, CV_32F and kHalf. The images have one
// size and channel count.
void ocl_convert(const ClImage& cli_src, ClImage& cli_dst, float scale = 1, float shift = 0);
// The same into a new image.
ClImage ocl_converted(const ClImage& src, int depth, float scale = 1, float shift = 0);

// ocl_convert() for callers that want the depths checked.
void ocl_convert_32f_to_16f(const ClImage& cli_src, ClImage& cli_dst);
void ocl_convert_16f_to_8u(const ClImage& cli_src, ClImage& cli_dst);
void ocl_convert_8u_to_16f(const ClImage& cli_src, ClImage& cli_dst);
// No capture calls this; only the interface keeps it.
void ocl_convert_16f_to_32f(const ClImage& cli_src, ClImage& cli_dst);
// No capture calls these; only the interface keeps them.
void ocl_convert_8u_to_32f(const ClImage& cli_src, ClImage& cli_dst);
void ocl_convert_32f_to_8u(const ClImage& cli_src, ClImage& cli_dst);
void ocl_convert_16f_to_16s(const ClImage& cli_src, ClImage& cli_dst);
// No capture calls this; its tests do.
void ocl_convert_16s_to_16f(const ClImage& cli_src, ClImage& cli_dst);

// Between a half-float image and a matrix of its size: 8-bit as it is, 16-bit as value * alpha +
// beta. The fusion reads its half-float levels, and the captures their fused luma, by the first.
void ocl_convert_16fCli_to_8uMat(const ClImage& cli_src, cv::Mat& m_dst);
// No capture calls this; only the detail stages, which their tests run, do.
void ocl_convert_8uMat_to_16fCli(const cv::Mat& m_src, ClImage& cli_dst);
// No capture calls these; only the highlight suppression, which its tests run, does.
void ocl_convert_16fCli_to_16sMat(const ClImage& cli_src, cv::Mat& m_dst, float alpha, float beta);
void ocl_convert_16sMat_to_16fCli(const cv::Mat& m_src, ClImage& cli_dst, float alpha, float beta);

}  // namespace qohdr
