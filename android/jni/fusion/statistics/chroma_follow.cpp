#include "fusion/statistics/chroma_follow.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "image/chroma_peak.h"
#include "support/check.h"

namespace qohdr {
namespace {

constexpr float kNoiseFloor = 8;       // grey levels, as in the chroma merge's gain
constexpr float kDarkest = 16;         // the darker frame's luma, above its noise
constexpr float kLeastChroma = 6;      // the darker frame's, so that noise hardly moves the ratio
constexpr float kBrightestPeak = 230;  // the brighter frame's brightest channel, short of its clip
constexpr float kLeastLumaRatio = 1.25f;
constexpr float kLeastHueAgreement = 0.95f;  // cosine of the turn between the two frames' chroma
constexpr size_t kLeastSamples = 200;
constexpr int kStride = 2;  // every fourth pixel: neighbours in a thumbnail tell much the same

// Each pixel's `follow`, solved from the law, where the pair shows one colour at two levels.
void add_samples(const ColourThumbnail& darker, const ColourThumbnail& brighter,
                 std::vector<float>& follows) {
  for (int row = 0; row < darker.luma.rows; row += kStride) {
    const uchar* dark_y = darker.luma.ptr<uchar>(row);
    const uchar* bright_y = brighter.luma.ptr<uchar>(row);
    const cv::Vec2b* dark_uv = darker.chroma.ptr<cv::Vec2b>(row);
    const cv::Vec2b* bright_uv = brighter.chroma.ptr<cv::Vec2b>(row);
    for (int col = 0; col < darker.luma.cols; col += kStride) {
      const float y = dark_y[col], b = bright_y[col];
      const float r = (b + kNoiseFloor) / (y + kNoiseFloor);
      if (y < kDarkest || r < kLeastLumaRatio) continue;
      const float du = dark_uv[col][0] - 128.0f, dv = dark_uv[col][1] - 128.0f;
      const float bu = bright_uv[col][0] - 128.0f, bv = bright_uv[col][1] - 128.0f;
      const float dark_strength = du * du + dv * dv, bright_strength = bu * bu + bv * bv;
      const float agreement = du * bu + dv * bv;
      if (dark_strength < kLeastChroma * kLeastChroma || b + chroma_peak(bu, bv) > kBrightestPeak ||
          agreement < 0 ||
          agreement * agreement <
              kLeastHueAgreement * kLeastHueAgreement * dark_strength * bright_strength) {
        continue;
      }
      const float q = std::sqrt(bright_strength / dark_strength);
      follows.push_back(r * (1 - q) / (q * (1 - r)));
    }
  }
}

}  // namespace

float measure_chroma_follow(std::span<const ColourThumbnail> frames, float fallback) {
  std::vector<float> follows;
  for (size_t a = 0; a < frames.size(); ++a) {
    for (size_t b = 0; b < frames.size(); ++b) {
      const ColourThumbnail& one = frames[a];
      const ColourThumbnail& other = frames[b];
      QO_ASSERT(one.luma.type() == CV_8UC1 && one.chroma.type() == CV_8UC2);
      QO_ASSERT(one.luma.size() == other.luma.size() && one.chroma.size() == one.luma.size());
      // Each pair once, from whichever frame is darker at a pixel.
      if (a != b) add_samples(one, other, follows);
    }
  }
  if (follows.size() < kLeastSamples) return fallback;
  const auto middle = follows.begin() + follows.size() / 2;
  std::nth_element(follows.begin(), middle, follows.end());
  return std::clamp(*middle, 0.0f, 1.0f);
}

}  // namespace qohdr
