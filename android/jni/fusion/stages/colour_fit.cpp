#include "fusion/stages/colour_fit.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "gpu/ops/colour_fit.h"
#include "gpu/ops/pyramid.h"
#include "support/check.h"

namespace qohdr {
namespace {

// Grey levels of a colour's brightest channel, taken over the area round each place: up to the knee
// it stays; beyond it bends smoothly towards the ceiling and never reaches it, so that a brighter
// colour still comes out brighter, with room above for its shading.
constexpr float kKnee = 232;
constexpr float kCeiling = 246;
// The width of the gain's changes, as a share of the frame's shorter side.
constexpr double kSmoothing = 0.025;
// The gain is found at no more than this many pixels across the shorter side.
constexpr int kGainSide = 256;

// What the knee makes of a brightest channel.
float bent(float peak) {
  if (peak <= kKnee) return peak;
  return kKnee + (kCeiling - kKnee) * -std::expm1((kKnee - peak) / (kCeiling - kKnee));
}

cv::Mat smoothed(const cv::Mat& image, double sigma) {
  cv::Mat out;
  cv::GaussianBlur(image, out, cv::Size(), sigma, sigma, cv::BORDER_REPLICATE);
  return out;
}

// The share of the gain, from 0 to 1, that each cell of the small grid takes away, from the area
// means of the colours nearing white: `nearing`, how far they count, `weighted`, that times their
// brightest channel, and `squared`, times its square.
cv::Mat lowering_of(const cv::Mat& nearing, const cv::Mat& weighted, const cv::Mat& squared) {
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
  return lowering;
}

}  // namespace

void fit_colours_under_white(ClImage& luma, ClImage& chroma) {
  QO_ASSERT(luma.type == kHalf || luma.type == CV_8UC1);
  QO_ASSERT(chroma.type == CV_8UC2 && reduced_size(luma.dims()) == chroma.dims());
  // The reach of every chroma pixel, in area means over a grid of at most kGainSide cells across
  // the shorter side, as cv::resize() takes them.
  const int side = std::min(chroma.width, chroma.height);
  const double scale = std::min(1.0, static_cast<double>(kGainSide) / side);
  const cv::Size grid(cvRound(chroma.width * scale), cvRound(chroma.height * scale));
  ClImage cells(grid, CV_32FC4);
  const ClImage reduced = ocl_reduced(luma);
  ocl_colour_reach(reduced, chroma, kKnee, static_cast<float>(1 / scale), cells);
  cv::Mat reach[4];
  cv::split(cells.to_mat(), reach);
  double brightest = 0;
  cv::minMaxLoc(reach[3], nullptr, &brightest);
  // Most frames end here, having read only the grid: no colour passes the knee.
  if (brightest <= kKnee) return;

  const cv::Mat lowering = lowering_of(reach[0], reach[1], reach[2]);
  double most = 0;
  cv::minMaxLoc(lowering, nullptr, &most);
  if (most <= 0) return;
  ClImage gain(chroma.dims(), kHalf);
  ocl_colour_fit_gain(reduced, chroma, ClImage(lowering), kKnee, gain);
  ocl_apply_colour_fit(gain, luma, chroma);
}

}  // namespace qohdr
