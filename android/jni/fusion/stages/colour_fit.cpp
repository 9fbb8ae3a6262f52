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

// A glow round a light deepens in colour as it brightens towards it, so that the area's gain would
// lower it faster than it brightens and leave it flat, or darker towards the light. Between two
// places of a steady deepening, the brighter keeps this power of how much deeper its colour is
// over what the dimmer keeps of its level. A colour of one hue, or one that pales as it
// brightens, is lowered in full, a bright wall in uneven light say.
constexpr float kDeepeningSpared = 0.5f;
// The deepening counts from this slope of the log of a colour's depth against the log of its
// luma, and in full from the span above it, where it holds over this share of an area four times
// as wide as the gain's changes (a wall's shading deepens its colour here and there, a glow does
// over an area of its own size).
constexpr float kSteadyFrom = 0.25f, kSteadySpan = 0.25f;
constexpr float kWideFrom = 0.4f, kWideSpan = 0.2f;
// Each sweep of sweep_both_ways() runs over the grid forwards and back.
constexpr int kSweeps = 3;
// The share of a place that the colours nearing white must cover for it to be compared.
constexpr float kCompared = 0.05f;

// 0 up to `from`, 1 from `from` + `span`, linear between.
cv::Mat ramp(const cv::Mat& value, float from, float span) {
  return cv::min(cv::max((value - from) / span, 0), 1);
}

// Calls raise(y, x, ny, nx) for each cell of a grid of `size` and each of its neighbours (ny, nx)
// that the sweep has passed already: forwards from the top left, then back from the bottom right,
// kSweeps times, so that what a cell takes from a neighbour carries on along a path that bends
// little.
template <typename Raise>
void sweep_both_ways(cv::Size size, const Raise& raise) {
  const auto from = [&](int y, int x, int dy, int dx) {
    const int ny = y + dy, nx = x + dx;
    if (ny >= 0 && ny < size.height && nx >= 0 && nx < size.width) raise(y, x, ny, nx);
  };
  for (int sweep = 0; sweep < kSweeps; ++sweep) {
    for (int y = 0; y < size.height; ++y)
      for (int x = 0; x < size.width; ++x)
        from(y, x, 0, -1), from(y, x, -1, -1), from(y, x, -1, 0), from(y, x, -1, 1);
    for (int y = size.height - 1; y >= 0; --y)
      for (int x = size.width - 1; x >= 0; --x)
        from(y, x, 0, 1), from(y, x, 1, 1), from(y, x, 1, 0), from(y, x, 1, -1);
  }
}

// Raises `kept`, what each place keeps of its level, from `found`, what the gain alone leaves it,
// where the colours there, with the luma `level` and the brightest channel `top`, deepen
// `steadily` (0 to 1) from a dimmer neighbour, so that it keeps kDeepeningSpared of the deepening;
// beyond, towards the light, what was spared carries on. It sweeps the grid both ways kSweeps
// times, along the paths of rising level through the places that `compared` marks: enough for a
// glow's paths, which bend little, though not for every path a grid could hold.
void keep_order(cv::Mat& kept, const cv::Mat& found, const cv::Mat& level, const cv::Mat& top,
                const cv::Mat& steadily, const cv::Mat& compared) {
  sweep_both_ways(kept.size(), [&](int y, int x, int ny, int nx) {
    if (!compared.at<uchar>(y, x) || !compared.at<uchar>(ny, nx)) return;
    const float here = level.at<float>(y, x), there = level.at<float>(ny, nx);
    if (there >= here) return;
    const float spared = steadily.at<float>(y, x);
    float& k = kept.at<float>(y, x);
    if (spared <= 0) {
      const float earned = kept.at<float>(ny, nx) / found.at<float>(ny, nx);
      if (earned > 1) k = std::min(std::max(k, found.at<float>(y, x) * earned), 1.0f);
      return;
    }
    const float deeper = top.at<float>(y, x) * there / (top.at<float>(ny, nx) * here);
    const float least = kept.at<float>(ny, nx) * there / here *
                        std::pow(std::max(deeper, 1.0f), kDeepeningSpared * spared);
    k = std::min(std::max(k, least), 1.0f);
  });
}

// How steadily the colours round each place deepen as their luma rises, from 0 to 1: the slope of
// the log of their depth, `top` over `level`, against the log of `level`, along the grid's
// gradient over twice the gain's width `sigma`, where it holds over a wide area.
cv::Mat deepening_of(const cv::Mat& level, const cv::Mat& top, const cv::Mat& compared,
                     double sigma) {
  cv::Mat lit, depth;
  cv::log(cv::max(level, 1), lit);
  cv::log(cv::max(top, 1) / cv::max(level, 1), depth);
  cv::Mat lx, ly, dx, dy;
  cv::Sobel(lit, lx, CV_32F, 1, 0, 1, 1, 0, cv::BORDER_REPLICATE);
  cv::Sobel(lit, ly, CV_32F, 0, 1, 1, 1, 0, cv::BORDER_REPLICATE);
  cv::Sobel(depth, dx, CV_32F, 1, 0, 1, 1, 0, cv::BORDER_REPLICATE);
  cv::Sobel(depth, dy, CV_32F, 0, 1, 1, 1, 0, cv::BORDER_REPLICATE);
  cv::Mat along = dx.mul(lx) + dy.mul(ly), steep = lx.mul(lx) + ly.mul(ly);
  along.setTo(0, ~compared), steep.setTo(0, ~compared);
  const cv::Mat slope = smoothed(along, 2 * sigma) / cv::max(smoothed(steep, 2 * sigma), 1e-12f);
  const cv::Mat steadily = ramp(slope, kSteadyFrom, kSteadySpan);
  return steadily.mul(ramp(smoothed(steadily, 4 * sigma), kWideFrom, kWideSpan));
}

// The share of the gain, from 0 to 1, that each cell of the small grid takes away, from the area
// means of the colours nearing white: `nearing`, how far they count, `weighted`, that times their
// brightest channel, `squared`, times its square, and `lit`, times their luma.
cv::Mat lowering_of(const cv::Mat& nearing, const cv::Mat& weighted, const cv::Mat& squared,
                    const cv::Mat& lit) {
  const double sigma = kSmoothing * std::min(nearing.cols, nearing.rows);
  // The brightest channel of the colours near white round each place, at the top of their shading
  // (their mean and spread), and how much of that place they cover: a small patch is lowered as far
  // as a large one, and the lowering fades out beside it.
  const cv::Mat cover = smoothed(nearing, sigma);
  const cv::Mat share = 1 / cv::max(cover, 1e-3f);
  const cv::Mat mean = smoothed(weighted, sigma).mul(share);
  const cv::Mat square = smoothed(squared, sigma).mul(share);
  const cv::Mat level = smoothed(lit, sigma).mul(share);
  cv::Mat kept(mean.size(), CV_32FC1), top(mean.size(), CV_32FC1);
  for (int y = 0; y < kept.rows; ++y) {
    const auto* m = mean.ptr<float>(y);
    const auto* q = square.ptr<float>(y);
    auto* k = kept.ptr<float>(y);
    auto* t = top.ptr<float>(y);
    for (int x = 0; x < kept.cols; ++x) {
      t[x] = m[x] + std::sqrt(std::max(q[x] - m[x] * m[x], 0.0f));
      k[x] = t[x] > kKnee ? bent(t[x]) / t[x] : 1;
    }
  }
  const cv::Mat compared = cover >= kCompared, found = kept.clone();
  keep_order(kept, found, level, top, deepening_of(level, top, compared, sigma), compared);
  // The paths of rising level that carry what was spared end in steps across the grid: it is
  // smoothed as the gain's changes are.
  kept = cv::min(found + smoothed(kept - found, sigma), 1);
  return (1 - kept).mul(cv::min(2 * cover, 1));
}

// A wide colour whose luma rises into the highlights, a pale sky towards the horizon, would be
// handed back its lowering over the last few levels before them, where its colours cease to count
// among those that near white, and come out there with a band along its line of that level, rising
// two or three times as fast as the fit found it. Where a place is brighter than its neighbour, it
// comes out at most this many times as far above it as it was, so that the lowering fades out over
// the highlights that the colour's own shading runs into; a highlight apart, beyond a dimmer
// ground, takes none of it.
constexpr float kHandedBack = 1.5f;

// Raises the `lowering` of the grid's cells so that between two neighbours, of the area means
// `luma`, the brighter comes out no more than kHandedBack times as far above the dimmer as it was,
// along the paths of rising level that sweep_both_ways() follows. The level is smoothed
// over a quarter of the gain's width first, enough for the paths to run through the cells' noise,
// not so far that a dark ground below a sky, a horizon's trees, bends the sky's level down; what is
// raised is then smoothed as the gain's changes are.
void hand_back_gradually(cv::Mat& lowering, const cv::Mat& luma) {
  const double sigma = kSmoothing * std::min(lowering.cols, lowering.rows);
  const cv::Mat level = smoothed(luma, sigma / 4), found = lowering.clone();
  sweep_both_ways(lowering.size(), [&](int y, int x, int ny, int nx) {
    const float here = level.at<float>(y, x), there = level.at<float>(ny, nx);
    if (there >= here) return;
    const float fitted = there * (1 - lowering.at<float>(ny, nx));
    float& lowered = lowering.at<float>(y, x);
    lowered = std::max(lowered, 1 - (fitted + kHandedBack * (here - there)) / here);
  });
  lowering = found + smoothed(lowering - found, sigma);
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
  ClImage cells(grid, CV_32FC4), levels(grid, CV_32FC2);
  const ClImage reduced = ocl_reduced(luma);
  ocl_colour_reach(reduced, chroma, kKnee, static_cast<float>(1 / scale), cells, levels);
  cv::Mat reach[4];
  cv::split(cells.to_mat(), reach);
  double brightest = 0;
  cv::minMaxLoc(reach[3], nullptr, &brightest);
  // Most frames end here, having read only the grid: no colour passes the knee.
  if (brightest <= kKnee) return;

  cv::Mat level[2];
  cv::split(levels.to_mat(), level);
  cv::Mat lowering = lowering_of(reach[0], reach[1], reach[2], level[0]);
  hand_back_gradually(lowering, level[1]);
  double most = 0;
  cv::minMaxLoc(lowering, nullptr, &most);
  if (most <= 0) return;
  ClImage gain(chroma.dims(), kHalf);
  ocl_colour_fit_gain(reduced, chroma, ClImage(lowering), kKnee, gain);
  ocl_apply_colour_fit(gain, luma, chroma);
}

}  // namespace qohdr
