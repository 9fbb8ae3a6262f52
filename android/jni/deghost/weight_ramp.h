// The scale of the deghosting weights, and the tables that turn a measurement into a weight.
//
// An agreement weight is a CV_8UC1 map from 0 to 128: 128 where a frame shows what the reference
// shows and may be used fully, 0 where something moved.
#pragma once

#include <initializer_list>
#include <opencv2/core.hpp>

namespace qohdr {

inline constexpr int kFullWeight = 128;

// The factor that the GPU mixes take: they count a weight of 255 as all, the deghosting one of
// kFullWeight.
inline constexpr float kMixFactor = 2.0f;

// Trust falls linearly between two differences.
struct WeightRamp {
  float full_diff;  // up to this difference the weight is 128
  float zero_diff;  // from this difference on it is 0
};

// For differences in grey levels.
inline constexpr WeightRamp kLevelRamp{4, 12};

// The 1 x 256 table of a ramp, rounded to nearest. Equal thresholds give a step after `full_diff`.
cv::Mat ramp_table(WeightRamp ramp);

// The 1 x 256 table that is 128 up to `full_level` and 0 from `zero_level` on, rounded down. It
// tells how well exposed a pixel is by its brightest channel.
cv::Mat exposure_table(int full_level, int zero_level);

// A CV_8UC1 map passed through a 1 x 256 table.
cv::Mat look_up(const cv::Mat& map, const cv::Mat& table);

// The share of the replacement in a repair: 128 minus an agreement weight or mask, at least 0.
cv::Mat repair_weight(const cv::Mat& agreement);

// `repair` (CV_8UC1, 0 to 128) raised to a full repair wherever one of `untrusted`, masks of its
// size, is not 0: where the frame is not to be trusted, whatever it shows. An empty mask changes
// nothing.
cv::Mat fully_repaired_under(const cv::Mat& repair, std::initializer_list<cv::Mat> untrusted);

}  // namespace qohdr
