#include "gpu/ops/statistics.h"

#include <cmath>
#include <cstdint>

#include "gpu/launch.h"
#include "support/log.h"

namespace qohdr {
namespace {

// What the kernels leave for each row: the pixels below 0 and above 255 and their overshoot, or
// the sum of the values and of their squares.
constexpr int kExceedsSums = 3;
constexpr int kPowerSums = 2;

// Runs a kernel that leaves `count` sums for each row, and adds up the rows. The kernel takes the
// image, then `inputs`, then the sums.
template <typename... Inputs>
cv::Scalar reduce(std::string_view kernel, const ClImage& img, int count, const Inputs&... inputs) {
  QO_ASSERT(img.type == kHalf || img.type == CV_8UC1);
  ClImage sums(img.height, 1, CV_32FC(count));
  launch(kernel, tasks(img.height), with_depth(img), inputs..., sums, img.dims());
  return cv::sum(sums.to_mat());
}

// Above this root-mean-square value a level's gain falls from 1 towards the floor.
struct LayerDamping {
  float threshold;
  float floor;
};
constexpr LayerDamping kDampingByLevel[] = {
    {10, 1},    {10, 1},    {10, 1},    {10, 1},    {10, 1},     {10, 1},     {10, 1}, {10, 1},
    {15, 0.9f}, {25, 0.9f}, {35, 0.9f}, {50, 0.9f}, {100, 0.9f}, {100, 0.9f}, {100, 1}};

RangeExcess excess_of(const ClImage& img, const cv::Scalar& sums) {
  const int length = img.dims().area();
  HDR_PRINT("img_length  %d\n", length);
  const double below = sums[0], above = sums[1], overshoot = sums[2];
  const RangeExcess excess = {static_cast<float>(overshoot / (above * 255 + 0.01)),
                              static_cast<float>(below / length)};
  HDR_PRINT("OUTOUT %.5f %.5f\n", excess.scale1, excess.scale2);
  return excess;
}

}  // namespace

RangeExcess calcScale(const ClImage& img) {
  return excess_of(img, reduce("kernel_calc_exceeds", img, kExceedsSums));
}

RangeExcess calcScale(const ClImage& img, const ClImage& skip) {
  QO_ASSERT(skip.type == CV_8UC1 && skip.dims() == img.dims());
  return excess_of(img, reduce("kernel_calc_exceeds_unskipped", img, kExceedsSums, skip));
}

LiftedShares::LiftedShares(const ClImage& img) : pixels_(img.dims().area()) {
  QO_ASSERT(img.type == kHalf);
  std::vector<int> by_bits(1 << 16, 0);
  {
    const MappedMat values(img);
    for (int y = 0; y < values.rows; ++y) {
      const auto* const row = values.ptr<uint16_t>(y);
      for (int x = 0; x < values.cols; ++x) ++by_bits[row[x]];
    }
  }
  for (int bits = 0; bits < std::ssize(by_bits); ++bits) {
    if (by_bits[bits] > 0) {
      held_.push_back({cv::float16_t::fromBits(static_cast<ushort>(bits)), by_bits[bits]});
    }
  }
}

double LiftedShares::over_white(float slope, float intercept) const {
  int over = 0;
  for (const Held& held : held_) {
    // Fused, as the GPU computes the lines that it applies.
    if (std::fma(held.value, slope, intercept) > 255.0f) over += held.pixels;
  }
  return static_cast<double>(over) / pixels_;
}

double LiftedShares::over(float slope, float intercept, float level) const {
  // The line scaled by 255 / level carries a pixel over white where the line carries it over level.
  const float scale = 255 / level;
  return over_white(slope * scale, intercept * scale);
}

float calc_image_sum(const ClImage& img) {
  QO_ASSERT(img.type == kHalf);
  return static_cast<float>(reduce("kernel_calc_img_sum", img, kPowerSums)[0]);
}

float calc_layer_gain(const ClImage& img, int level) {
  QO_ASSERT(level >= 0 && level < std::ssize(kDampingByLevel));
  const double squares = reduce("kernel_calc_img_sum", img, kPowerSums)[1];
  const auto rms = static_cast<float>(std::sqrt(squares / img.dims().area()));
  HDR_PRINT("%d %.5f ", level, rms);
  const auto [threshold, floor] = kDampingByLevel[level];
  if (rms < threshold) return 1;
  return floor + (1 - floor) * std::exp(-(rms - threshold) * (rms - threshold) / threshold);
}

}  // namespace qohdr
