// Text drawn into frames, and the time texts that go with it.
#pragma once

#include <opencv2/core.hpp>
#include <string>

namespace qohdr {

// Twice at the top left, in cyan and in red, so that one of them shows on any ground.
void draw_caption(cv::Mat& picture, const std::string& text);

// Once, large and centred, upright for a picture that is turned by `angle` degrees.
void drawCenteredTextInY(cv::Mat luma, int scale, int thickness, int angle,
                         const std::string& text);

// Counter-clockwise by 90, 180 or 270 degrees; any other angle leaves the image as it is.
cv::Mat rotateMatByAngle(const cv::Mat& image, int angle);

// Fills `destination` at (c, r) from `source` at origin + c * (a, b) + r * (-b, a), truncated; what
// falls outside, or on the last row or column, is 0.
// No capture calls this; only the interface keeps it.
void rotateGrayNearest(cv::Mat1b& destination, const cv::Mat1b& source, float a, float b,
                       cv::Point2f origin);

std::string formatTimeStamp();  // HHMMSS_mmdd
std::string getEpochMsText();   // milliseconds since the epoch
// No capture calls this; only the interface keeps it.
std::string getDateTimeMsText();  // YYYYmmddHHMMSS and three digits of milliseconds

}  // namespace qohdr
