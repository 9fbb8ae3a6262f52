/*
 * Scales chroma about 128 through a table of all 8-bit levels, so the limits are worked out once
 * per level, not per pixel.
 */
#include "finish/saturation.h"

#include <algorithm>
#include <vector>

#include "image/level_curve.h"
#include "support/check.h"

namespace qohdr {
namespace {

void boost(const cv::Mat& plane, cv::Mat& dst, float gain) {
  constexpr float kMostChange = 8;
  LevelCurve curve = identity_curve();
  for (float& entry : curve) {
    const float chroma = entry - 128;
    // At a gain of 1.4, level 138 has chroma 10 and becomes 142; level 228 would reach 268, but
    // stops 8 above itself, at 236.
    entry = std::clamp(gain * chroma, chroma - kMostChange, chroma + kMostChange) + 128;
  }
  cv::LUT(plane, to_table(curve, CV_8U), dst);
}

}  // namespace

void boost_chroma_plane(const cv::Mat& plane, cv::Mat& dst, float& gain) {
  constexpr float kMostGain = 1.4f;
  gain = std::clamp(gain, 1.0f, kMostGain);
  boost(plane, dst, gain);
}

void boost_chroma_plane_fixed(const cv::Mat& plane, cv::Mat& dst) {
  constexpr float kFixedGain = 1.1f;
  boost(plane, dst, kFixedGain);
}

void boost_uv_saturation(const cv::Mat& uv, cv::Mat& dst, float& gain) {
  constexpr float kLessForV = 0.1f;
  QO_ASSERT(uv.type() == CV_8UC2);
  std::vector<cv::Mat> planes;
  cv::split(uv, planes);
  boost_chroma_plane(planes[0], planes[0], gain);
  // The call above has limited `gain` already. A gain of 1.05 gives V 0.95, which is raised to 1
  // and leaves V unchanged.
  float v_gain = gain - kLessForV;
  boost_chroma_plane(planes[1], planes[1], v_gain);
  cv::merge(planes, dst);
}

}  // namespace qohdr
