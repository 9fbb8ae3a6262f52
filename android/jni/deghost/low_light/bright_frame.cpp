/*
 * Measures how dark a luma sample is, turns that into a strength, and builds from it a 256-entry
 * table that the GPU applies to the reference. The low-light and flash paths share the measurement
 * and the table, and differ only in their rule.
 */
#include "deghost/low_light/bright_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <opencv2/imgproc.hpp>

#include "gpu/ops/color.h"
#include "image/resized.h"
#include "support/log.h"

namespace qohdr {
namespace {

// The lift is the dark share of the picture to the power of its relative mean level.
struct LiftRule {
  int dark_level;    // a pixel below it is dark
  float full_level;  // the mean level from which the exponent is 1
  float min_lift;
};

constexpr LiftRule kLowLightRule{38, 96, 0.5f};
// With 255 as its full level, the exponent stays below 1 for anything but pure white, so equal
// dark shares lift more than under the low-light rule.
constexpr LiftRule kFlashRule{58, 255, 0.6f};

struct Lift {
  float mean;
  float dark_share;
  float strength;
};

Lift measure_lift(const cv::Mat& sample, LiftRule rule) {
  const auto mean = static_cast<float>(cv::mean(sample)[0]);
  const auto dark_share = static_cast<float>(cv::countNonZero(sample < rule.dark_level) /
                                             static_cast<double>(sample.total()));
  const float exponent = std::min(mean, rule.full_level) / rule.full_level;
  // A low mean shrinks the exponent and pulls the share towards 1: under the low-light rule, mean
  // 48 and share 0.64 give 0.64^0.5 = 0.8. With no dark pixels the minimum holds.
  return {mean, dark_share, std::clamp(std::pow(dark_share, exponent), rule.min_lift, 1.0f)};
}

cv::Mat lift_table(float strength) {
  cv::Mat table(1, 256, CV_8UC1);
  for (int v = 0; v < 256; ++v) {
    // 0 and 255 stay fixed and the curve never falls, so levels keep their order; at strength 0.5,
    // 128 becomes 160.
    const float lifted = v + v - v * v / 255.0f;
    table.data[v] = cv::saturate_cast<uint8_t>((1 - strength) * v + lifted * strength);
  }
  return table;
}

cv::Mat low_light_table(const cv::Mat& sample) {
  return lift_table(measure_lift(sample, kLowLightRule).strength);
}

}  // namespace

cv::Mat get_bright_lut(const cv::Mat& y) { return low_light_table(luma_sample(y)); }

cv::Mat meanval(const cv::Mat& y) {
  const Lift lift = measure_lift(luma_sample(y), kFlashRule);
  HDR_PRINT("meanval : %f\n", lift.mean);
  HDR_PRINT("ratio_src: %f\n", lift.dark_share);
  HDR_PRINT("ratio : %f\n", lift.strength);
  return lift_table(lift.strength);
}

cv::Mat luma_sample(const cv::Mat& y) { return resized(y, y.size() / 3, cv::INTER_LINEAR); }

void brighten(const GpuFrame& ev0, const cv::Mat& lut, const GpuFrame& bright) {
  ocl_get_bright(*ev0.y, *ev0.uv, ClImage(lut), *bright.y, *bright.uv);
}

// `sample` is measured as it stands, while get_bright_lut() reduces its plane first.
void get_bright_frame(const GpuFrame& ev0, const cv::Mat& sample, const GpuFrame& bright) {
  brighten(ev0, low_light_table(sample), bright);
}

cv::Mat get_bright_frame_mat(const GpuFrame& ev0, const cv::Mat& y) {
  const GpuFrame bright = allocate_frame(ev0.size());
  brighten(ev0, get_bright_lut(y), bright);
  return download_frame(bright);
}

}  // namespace qohdr
