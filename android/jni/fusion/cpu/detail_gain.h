// Gains for a CV_16SC1 detail level, in which one grey level is kLevelStep. They work in place and
// saturate. All but the first need a continuous image.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// Multiplies by `gain`, rounded to eighths, but changes no detail by more than it would one of
// `limit` grey levels.
// No capture calls this; its tests do.
void limited_gain_16S(cv::Mat& img, float gain, float limit);

// Adds the 3x3 mean of the detail. Beyond 10 grey levels, bright detail counts half and dark detail
// one and a half times.
// No capture calls this; its tests do.
void detail_blur_add_16S(cv::Mat& img);

// A slope of about 1.9 within 10 grey levels, and of 1.15 beyond.
// No capture calls this; its tests do.
void detail_knee_gain_16S(cv::Mat& img);

// A slope of 1.5, and of 2.5 below -15 grey levels.
// No capture calls this; its tests do.
void detail_negative_knee_gain_16S(cv::Mat& img);

// A gain of 1.9 for all detail that stands out from noise.
// No capture calls this; its tests do.
void detail_strong_gain_16S(cv::Mat& img);

}  // namespace qohdr
