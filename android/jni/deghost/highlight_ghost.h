// Motion inside the reference's clipped highlights. No mask can repair it, because there the dark
// frame is the only one with content; so these tests tell the fusion, through deghosting's verdict,
// to leave the dark frame out.
#pragma once

#include <opencv2/core.hpp>

#include "deghost/dark_mask.h"

namespace qohdr {

// The test of the normal capture: whether the dark frame is discarded, and what that was measured
// by. `difference` is that of the reference and the dark frame in its tones, per channel.
DiscardMeasures run_discard_test(const BgrBracket& bracket, const cv::Mat& reference_luma,
                                 const cv::Mat& difference);

// The test of the v2 capture; `matched_dark` is the dark frame in the reference's tones. Returns
// how strongly the dark frame is to be suppressed at each pixel (0 to 255), or nothing if it is
// kept. A ghost where `repainted` is marked does not count towards the discard: there the dark
// frame still shows a thing at its own place, which the deghosting repaints from the reference
// when it keeps the frame. A discarded frame is suppressed around every ghost all the same.
cv::Mat run_discard_test_v2(const BgrBracket& bracket, const cv::Mat& matched_dark,
                            bool may_discard, const cv::Mat& repainted = {});

// How visible a ghost of this colour would be on white: 0.2 for grey, up to 1.1.
float colour_strength(const cv::Vec3b& pixel);

// 127 where the two brightest channels lie above 220 in their fifth-power mean, 0 elsewhere.
cv::Mat get_overexposure(const cv::Mat& src);

}  // namespace qohdr
