// Stored tone curves, for when none can be fitted. Every call hands out a 1 x 256 CV_8UC1 table
// with a buffer of its own.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

namespace qohdr {

// From the reference exposure to the bright frame.
cv::Mat fixed_tone_table();
void load_fixed_tone_table(cv::Mat& dst);

// A stronger brightening, which reaches white at level 86.
// No capture calls this; its tests do.
cv::Mat steep_tone_table();
// No capture calls this; only the interface keeps it.
void load_steep_tone_table(cv::Mat& dst);

// A darkening, which takes white to level 168.
// No capture calls this; its tests do.
void load_dark_tone_table(cv::Mat& dst);

// Makes `curves` three copies of the fixed table.
void set_fixed_curves(std::vector<cv::Mat>& curves);

}  // namespace qohdr
