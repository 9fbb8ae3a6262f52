/*
 * Turns measurements into weights from 0 to 128 by way of 256-entry tables, and agreement weights
 * into repair weights. The tables are computed once per ramp and then applied to whole maps by
 * look_up(), so the cost per pixel does not depend on the formula.
 */
#include "deghost/weight_ramp.h"

#include <algorithm>
#include <cstdint>

#include "image/levels.h"
#include "image/lut.h"
#include "support/check.h"

namespace qohdr {
namespace {

template <typename Entry>
cv::Mat weight_table(Entry entry) {
  cv::Mat table(1, kLevels, CV_8UC1);
  for (int level = 0; level < kLevels; ++level) {
    // The cast drops the fraction, so an entry that wants rounding must add 0.5 itself, as
    // ramp_table() does.
    table.data[level] = static_cast<uint8_t>(std::clamp<float>(entry(level), 0, kFullWeight));
  }
  return table;
}

}  // namespace

cv::Mat ramp_table(WeightRamp ramp) {
  // Equal thresholds would make the slope below divide by zero.
  if (ramp.full_diff == ramp.zero_diff) {
    return weight_table([&](int diff) { return diff <= ramp.full_diff ? kFullWeight : 0; });
  }
  const float slope = kFullWeight / (ramp.full_diff - ramp.zero_diff);
  // For thresholds 4 and 12 the slope is -16 and the offset 192.5: a difference of 6 gives 96.5,
  // stored as 96.
  const float offset = kFullWeight * ramp.zero_diff / (ramp.zero_diff - ramp.full_diff) + 0.5f;
  return weight_table([&](int diff) { return diff * slope + offset; });
}

cv::Mat exposure_table(int full_level, int zero_level) {
  return weight_table(
      [&](int level) { return kFullWeight * (zero_level - level) / (zero_level - full_level); });
}

cv::Mat look_up(const cv::Mat& map, const cv::Mat& table) {
  cv::Mat result(map.size(), CV_8UC1);
  LUT_8UC1(map, table, result);
  return result;
}

cv::Mat repair_weight(const cv::Mat& agreement) {
  cv::Mat weight;
  // The subtraction saturates, so a mask value of 255 gives 0.
  cv::subtract(cv::Scalar(kFullWeight), agreement, weight);
  return weight;
}

cv::Mat fully_repaired_under(const cv::Mat& repair, std::initializer_list<cv::Mat> untrusted) {
  cv::Mat raised;
  for (const cv::Mat& mask : untrusted) {
    if (mask.empty()) continue;
    QO_ASSERT(mask.size() == repair.size() && mask.type() == CV_8UC1);
    // Copied at the first mask in use, so the caller's `repair` is never written; with no such
    // mask the result shares its pixels.
    if (raised.empty()) raised = repair.clone();
    raised.setTo(kFullWeight, mask);
  }
  return raised.empty() ? repair : raised;
}

}  // namespace qohdr
