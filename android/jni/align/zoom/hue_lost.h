// How much of its hue a reference has lost towards its white, at a level: near white its chroma is
// a faint hue, its noise and the tints of a primary clipped before the others, and no longer the
// hue that a darker frame shows there.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

#include "align/yuv_planes.h"

namespace qohdr::zoom {

// Levels of the reference's luma from which on it may clip a primary: a bright golden yellow
// clipped in red and green stands at about 242.
inline constexpr int kNearlyClipped = 232;

// How much of its hue the reference has lost at a level, 0 to 1.
float hue_lost(uint8_t level);

// How much of its hue the reference has lost at each pixel of a CV_8UC1 image (CV_32FC1).
cv::Mat hue_lost_at(const cv::Mat& levels);

// How far the reference's chroma tells a hue at each pixel of its luma `y` (CV_32FC1, 0 to 1), as
// far as its least primary keeps its hue: a bright yellow that clips in red and green keeps it in
// its blue however near white its luma stands, and a near white whose least primary is bright too
// has lost the hue that a darker frame shows there, its chroma a faint tint.
cv::Mat1f hue_kept_at(const cv::Mat& y, const cv::Mat& uv);
// The same of the reference in primaries, `bgr` (CV_8UC3).
cv::Mat1f hue_kept_at(const cv::Mat& bgr);

// The chroma (CV_8UC2, half the size of `where`: luma pixels, even) of a darker frame's `planes`
// over `where`, its primaries each brightened by the reference's `curve` first, so that they clip
// where the reference's would.
cv::Mat brightened_chroma(const YuvPlanes& planes, cv::Rect where, const cv::Mat& curve);
// The same of the frame in primaries, `bgr` (CV_8UC3, of even size).
cv::Mat brightened_chroma(const cv::Mat& bgr, const cv::Mat& curve);

}  // namespace qohdr::zoom
