#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

namespace qohdr {

// dst = table[src] for every byte of a continuous image; the table has 256 entries in any shape.
// No capture calls this; its tests do.
void LUT_8U_8U_neon(const cv::Mat& src, const cv::Mat& table, cv::Mat& dst);

namespace neon {
// The same without checks, also for views.
void look_up_bytes(const cv::Mat& src, const uint8_t* table, cv::Mat& dst);
// out[i] = table[in[i]] for `count` bytes; `out` may be `in`.
void look_up_row(const uint8_t* in, const uint8_t* table, uint8_t* out, int count);
}  // namespace neon

}  // namespace qohdr
