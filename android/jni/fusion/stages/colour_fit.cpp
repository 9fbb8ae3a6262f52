#include "fusion/stages/colour_fit.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "gpu/ops/arithmetic.h"
#include "gpu/ops/convert.h"
#include "gpu/ops/pyramid.h"
#include "support/check.h"

namespace qohdr {
namespace {

// Grey levels of a colour's brightest channel, taken over the area round each place: up to the knee
// it stays; beyond it bends smoothly towards the ceiling and never reaches it, so that a brighter
// colour still comes out brighter, with room above for its shading.
constexpr float kKnee = 232;
constexpr float kCeiling = 246;
// From this far below the knee a pixel counts among the colours that near white.
constexpr float kNearing = 8;
// How far, in grey levels, a pixel's brightest channel passes its luma from where it starts to
// count as coloured to where it counts in full: a white or a pale strand beside a strong colour
// keeps its level.
constexpr float kGreyReach = 12;
constexpr float kColourReach = 36;
// Luma from which a pixel is a highlight rather than a colour, and is left to the tone stages.
constexpr float kColourTop = 215;
constexpr float kHighlight = 235;
// The width of the gain's changes, as a share of the frame's shorter side.
constexpr double kSmoothing = 0.025;
// The gain is found at no more than this many pixels across the shorter side.
constexpr int kGainSide = 256;

float ramp(float value, float from, float to) {
  return std::clamp((value - from) / (to - from), 0.0f, 1.0f);
}

// What the knee makes of a brightest channel.
float bent(float peak) {
  if (peak <= kKnee) return peak;
  return kKnee + (kCeiling - kKnee) * -std::expm1((kKnee - peak) / (kCeiling - kKnee));
}

// Per pixel: its brightest channel, how coloured it is (0 for a grey, 1 for a colour), and how far
// it counts among the colours that near white (0 for a highlight).
struct ColourReach {
  cv::Mat peak, colour, nearing;
};

ColourReach reach_of(const cv::Mat& luma, const cv::Mat& uv) {
  cv::Mat chroma;
  uv.convertTo(chroma, CV_32FC2, 1, -128);
  ColourReach reach{cv::Mat(luma.size(), CV_32FC1), cv::Mat(luma.size(), CV_32FC1),
                    cv::Mat(luma.size(), CV_32FC1)};
  for (int y = 0; y < luma.rows; ++y) {
    const auto* l = luma.ptr<float>(y);
    const auto* c = chroma.ptr<cv::Vec2f>(y);
    auto* p = reach.peak.ptr<float>(y);
    auto* k = reach.colour.ptr<float>(y);
    auto* n = reach.nearing.ptr<float>(y);
    for (int x = 0; x < luma.cols; ++x) {
      const float u = c[x][0], v = c[x][1];
      const float above = std::max({1.402f * v, -0.34414f * u - 0.71414f * v, 1.772f * u});
      p[x] = l[x] + above;
      k[x] = ramp(above, kGreyReach, kColourReach);
      n[x] = k[x] * (1 - ramp(l[x], kColourTop, kHighlight)) * ramp(p[x], kKnee - kNearing, kKnee);
    }
  }
  return reach;
}

ClImage upload_half(const cv::Mat& image) {
  ClImage half;
  half.create_16f_copy_mat(image);
  return half;
}

cv::Mat smoothed(const cv::Mat& image, double sigma) {
  cv::Mat out;
  cv::GaussianBlur(image, out, cv::Size(), sigma, sigma, cv::BORDER_REPLICATE);
  return out;
}

}  // namespace

cv::Mat colour_fit_gain(const cv::Mat& luma, const cv::Mat& uv) {
  QO_ASSERT(luma.type() == CV_32FC1 && uv.type() == CV_8UC2 && luma.size() == uv.size());
  const ColourReach reach = reach_of(luma, uv);
  double brightest = 0;
  cv::minMaxLoc(reach.peak, nullptr, &brightest, nullptr, nullptr, reach.nearing > 0);
  if (brightest <= kKnee) return cv::Mat(uv.size(), CV_32FC1, 1.0f);

  const int side = std::min(uv.cols, uv.rows);
  const double scale = std::min(1.0, static_cast<double>(kGainSide) / side);
  cv::Mat nearing = reach.nearing, weighted = reach.nearing.mul(reach.peak);
  cv::Mat squared = weighted.mul(reach.peak);
  if (scale < 1) {
    for (cv::Mat* image : {&nearing, &weighted, &squared}) {
      cv::resize(cv::Mat(*image), *image, cv::Size(), scale, scale, cv::INTER_AREA);
    }
  }
  const double sigma = kSmoothing * std::min(nearing.cols, nearing.rows);
  // The brightest channel of the colours near white round each place, at the top of their shading
  // (their mean and spread), and how much of that place they cover: a small patch is lowered as far
  // as a large one, and the lowering fades out beside it.
  const cv::Mat cover = smoothed(nearing, sigma);
  const cv::Mat share = 1 / cv::max(cover, 1e-3f);
  const cv::Mat mean = smoothed(weighted, sigma).mul(share);
  const cv::Mat square = smoothed(squared, sigma).mul(share);
  cv::Mat lowering(mean.size(), CV_32FC1);
  for (int y = 0; y < lowering.rows; ++y) {
    const auto* m = mean.ptr<float>(y);
    const auto* q = square.ptr<float>(y);
    const auto* c = cover.ptr<float>(y);
    auto* l = lowering.ptr<float>(y);
    for (int x = 0; x < lowering.cols; ++x) {
      const float top = m[x] + std::sqrt(std::max(q[x] - m[x] * m[x], 0.0f));
      l[x] = top > kKnee ? (1 - bent(top) / top) * std::min(2 * c[x], 1.0f) : 0;
    }
  }
  if (scale < 1) cv::resize(cv::Mat(lowering), lowering, uv.size(), 0, 0, cv::INTER_LINEAR);
  return 1 - lowering.mul(reach.colour);
}

void fit_colours_under_white(ClImage& luma, ClImage& chroma) {
  QO_ASSERT(luma.type == kHalf || luma.type == CV_8UC1);
  QO_ASSERT(chroma.type == CV_8UC2 && reduced_size(luma.dims()) == chroma.dims());
  cv::Mat reduced;
  ocl_reduced(luma).to_mat().convertTo(reduced, CV_32F);
  cv::Mat uv = chroma.to_mat();
  const cv::Mat gain = colour_fit_gain(reduced, uv);
  double lowest = 1;
  cv::minMaxLoc(gain, &lowest);
  if (lowest >= 1) return;

  // The luma on the GPU, the gain brought to its size by the pyramid's expansion.
  ClImage full_gain(luma.dims(), kHalf);
  oclPyrUp(upload_half(gain), full_gain);
  if (luma.type == kHalf) {
    ocl_mul(luma, full_gain, luma);
  } else {
    ClImage lowered = ocl_converted(luma, kHalf);
    ocl_mul(lowered, full_gain, lowered);
    ocl_convert(lowered, luma);
  }

  cv::Mat gain2;
  cv::merge(std::vector<cv::Mat>{gain, gain}, gain2);
  cv::Mat centred;
  uv.convertTo(centred, CV_32FC2, 1, -128);
  cv::Mat(centred.mul(gain2)).convertTo(uv, CV_8UC2, 1, 128);
  chroma.upload(uv);
}

}  // namespace qohdr
