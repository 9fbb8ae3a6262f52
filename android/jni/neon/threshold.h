// Kernels that make masks or act under them. The caller allocates the destination.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

namespace qohdr {

// NON_ZERO_VAL where src >= thre (src <= thre when inverse), else 0. A pixel equal to thre is set
// in both modes. dst may be src.
// No capture calls this; its tests do.
void binarization_8UC1_neon(const cv::Mat& src, cv::Mat& dst, int thre, bool inverse,
                            int NON_ZERO_VAL);

// inside where low <= src <= high, else outside. The 8S form writes a CV_8U image.
// No capture calls these; their tests do.
void mythreshold_16S(const cv::Mat& src, cv::Mat& dst, int16_t low, int16_t high, int16_t inside,
                     int16_t outside);
void mythreshold_8U(const cv::Mat& src, cv::Mat& dst, uint8_t low, uint8_t high, uint8_t inside,
                    uint8_t outside);
void mythreshold_8S(const cv::Mat& src, cv::Mat& dst, int8_t low, int8_t high, uint8_t inside,
                    uint8_t outside);

// if_true where a > 0 and b == 0, else otherwise.
// No capture calls this; its tests do.
void agt0_beq0_8U(const cv::Mat& a, const cv::Mat& b, cv::Mat& dst, uint8_t if_true,
                  uint8_t otherwise);

// Change a CV_16S image where the mask is set. The sum wraps.
// No capture calls these; their tests do.
void min_if_mask_gt_0(const cv::Mat& mask, int16_t value, cv::Mat& dst);
void add_if_mask_gt_0(const cv::Mat& mask, int16_t value, cv::Mat& dst);

}  // namespace qohdr
