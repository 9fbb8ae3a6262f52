#include "fusion/low_light/flat_areas.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "support/check.h"

namespace qohdr::low_light {
namespace {

constexpr int kAround = 5;                  // pixels of level 1, 10 of the frame, on a side
constexpr float kLightFloor = 40;           // grey levels added to the light: black is no contrast
constexpr float kTexturedFrom = 1.0f / 80;  // the contrast of level 1 that halves the damping
constexpr float kFlatGain = 0.15f;          // on the lifted detail where there is no texture
// Above the shadows the curve lifts less, and the fine texture that the damping would take with
// the noise counts for more: the damping fades out over these levels of light.
constexpr float kShadowsEnd = 40;
constexpr float kMidTones = 80;

}  // namespace

cv::Mat lifted_detail_gain(const cv::Mat& level1, const cv::Mat& level2) {
  QO_ASSERT(level1.type() == CV_8UC1 && level2.type() == CV_8UC1);
  cv::Mat1f light, coarse, power, around;
  level1.convertTo(light, CV_32F);
  level2.convertTo(coarse, CV_32F);
  // The power of level 1's own detail (level 2 expanded taken from it) and the light, each averaged
  // over the pixels around.
  cv::pyrUp(coarse, power, light.size());
  cv::subtract(light, power, power);
  cv::multiply(power, power, power);
  cv::boxFilter(power, power, CV_32F, {kAround, kAround});
  cv::boxFilter(light, around, CV_32F, {kAround, kAround});

  cv::Mat1b gain(light.size());
  for (int row = 0; row < gain.rows; ++row) {
    const float* powers = power[row];
    const float* lights = around[row];
    uchar* gains = gain[row];
    for (int col = 0; col < gain.cols; ++col) {
      // The contrast to the fourth power, against kTexturedFrom's, makes the step from flat to
      // textured a short one.
      const float floored = lights[col] + kLightFloor;
      float contrast = powers[col] / (floored * floored) / (kTexturedFrom * kTexturedFrom);
      contrast *= contrast;
      const float flat = 1 / (contrast + 1);
      const float shadow =
          1 - std::clamp((lights[col] - kShadowsEnd) / (kMidTones - kShadowsEnd), 0.0f, 1.0f);
      gains[col] = cv::saturate_cast<uchar>(255 * (1 - (1 - kFlatGain) * flat * shadow));
    }
  }
  return gain;
}

}  // namespace qohdr::low_light
