#include "deghost/dark_repaint.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "deghost/channels.h"
#include "deghost/map_filters.h"
#include "deghost/repair.h"
#include "deghost/tone_curves.h"
#include "neon/nv12.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {
namespace {

// The mask takes a moved thing's outline for still where the outline is not darker than the
// reference in every channel, and a dark outline would stay where the thing was. So things of some
// size reach one binned pixel beyond the mask's edge; the grain of a texture does not.
cv::Mat with_outlines(const cv::Mat& moved) {
  constexpr int kLeastThing = 5;  // binned pixels, the side of a square that fits into a thing
  cv::Mat things = moved.clone();
  erode_square(things, kLeastThing);
  dilate_square(things, kLeastThing + 2);
  return moved | things;
}

// The mean of `values` (CV_32FC1 or CV_32FC2) over the pixels that `source` marks, near each
// pixel. A pyramid of weighted sums is filled from the top down: where a level holds less than
// `kEnough` of a marked pixel, the level above makes up the rest, so the mean reaches as far as it
// must and no further. `source` marks at least one pixel.
cv::Mat local_mean(const cv::Mat& values, const cv::Mat& source) {
  constexpr float kEnough = 0.25f;  // of a marked pixel's weight, from which a level answers alone
  constexpr int kTopSide = 4;       // pixels: the pyramid halves while its smaller side exceeds it
  const int channels = values.channels();
  const int n = channels + 1;
  cv::Mat weight;
  source.convertTo(weight, CV_32F, 1.0 / kMarked);
  std::vector<cv::Mat> planes;
  cv::split(values, planes);
  for (cv::Mat& plane : planes) plane = plane.mul(weight);
  planes.push_back(weight);
  cv::Mat sums;
  cv::merge(planes, sums);

  std::vector<cv::Mat> levels{sums};
  while (std::min(levels.back().cols, levels.back().rows) > kTopSide) {
    const cv::Size half((levels.back().cols + 1) / 2, (levels.back().rows + 1) / 2);
    cv::Mat smaller;
    cv::resize(levels.back(), smaller, half, 0, 0, cv::INTER_AREA);
    levels.push_back(smaller);
  }
  // Above the top stands the mean over all marked pixels.
  const cv::Scalar total = cv::sum(levels.back());
  cv::Mat above(levels.back().size(), levels.back().type(), total * (1.0 / total[channels]));
  for (int i = static_cast<int>(levels.size()) - 1; i >= 0; --i) {
    cv::Mat& level = levels[i];
    if (above.size() != level.size()) {
      cv::Mat stretched;
      cv::resize(above, stretched, level.size(), 0, 0, cv::INTER_LINEAR);
      above = stretched;
    }
    for (int y = 0; y < level.rows; ++y) {
      float* own = level.ptr<float>(y);
      const float* up = above.ptr<float>(y);
      for (int x = 0; x < level.cols; ++x, own += n, up += n) {
        const float missing = kEnough - own[channels];
        if (missing <= 0 || up[channels] <= 0) continue;
        for (int c = 0; c <= channels; ++c) own[c] += missing * up[c] / up[channels];
      }
    }
    above = level;
  }
  cv::Mat mean(values.size(), values.type());
  for (int y = 0; y < mean.rows; ++y) {
    const float* own = levels[0].ptr<float>(y);
    float* out = mean.ptr<float>(y);
    for (int x = 0; x < mean.cols; ++x, own += n)
      for (int c = 0; c < channels; ++c) *out++ = own[c] / std::max(own[channels], 1e-6f);
  }
  return mean;
}

// `plane` + `correction` stretched over it, within `area` of the stretched map; 8-bit planes.
void add_stretched(cv::Mat& plane, const cv::Mat& correction, cv::Rect area) {
  cv::Mat stretched;
  cv::resize(correction, stretched, plane.size(), 0, 0, cv::INTER_LINEAR);
  cv::Mat sum;
  plane(area).convertTo(sum, stretched.type());
  sum += stretched(area);
  sum.convertTo(plane(area), plane.type());
}

// The mean of `error` near each pixel over the `source` pixels whose reference level (`level`,
// CV_8UC1) is alike: a local mean for each of a few bands of levels, mixed by how near each pixel's
// own level lies to the bands'.
cv::Mat banded_local_mean(const cv::Mat& error, const cv::Mat& source, const cv::Mat& level,
                          int lowest) {
  constexpr float kBandWidth = 8;  // levels between the centres of neighbouring bands
  cv::Mat level_f;
  level.convertTo(level_f, CV_32F);
  cv::Mat sum = cv::Mat::zeros(error.size(), error.type());
  cv::Mat total = cv::Mat::zeros(error.size(), CV_32F);
  for (float centre = lowest; centre < 255 + kBandWidth; centre += kBandWidth) {
    // A triangle of width 2 * kBandWidth about the centre.
    cv::Mat membership = cv::max(0.0f, 1.0f - cv::abs(level_f - centre) / kBandWidth);
    cv::Mat weighted_source;
    source.convertTo(weighted_source, CV_32F);
    weighted_source = weighted_source.mul(membership);
    if (cv::sum(weighted_source)[0] < kMarked) continue;
    cv::Mat band_source;
    weighted_source.convertTo(band_source, CV_8U);
    cv::Mat mean = local_mean(error, band_source);
    std::vector<cv::Mat> planes;
    cv::split(mean, planes);
    for (cv::Mat& plane : planes) plane = plane.mul(membership);
    cv::merge(planes, mean);
    sum += mean;
    total += membership;
  }
  std::vector<cv::Mat> planes;
  cv::split(sum, planes);
  for (cv::Mat& plane : planes) plane /= cv::max(total, 1e-3f);
  cv::merge(planes, sum);
  return sum;
}

// The curve is one for the whole picture, and near white, where a few levels of the reference
// hold much of the dark frame's range, it may miss a sky by tens of levels: the repaint would show
// as a flat patch in a graded sky. So where the dark frame moved, the prediction's error in its
// still pixels nearby, where the reference shows a like level, is taken away from it.
GpuFrame corrected_locally(const Burst& burst, const GpuFrame& prediction, const cv::Mat& mask,
                           const cv::Mat& moved) {
  constexpr int kBright = 230;     // from this level in any channel of the reference
  constexpr int kBandsFrom = 160;  // the reference luma of the darkest band
  const cv::Mat bright = channel_max(burst.binned[1].bgr) >= kBright;
  const cv::Mat target = moved & bright;
  const cv::Mat source = bright & ~moved & (mask >= kMarked / 2);
  if (cv::countNonZero(target) == 0 || cv::countNonZero(source) == 0) return prediction;

  // The error is smooth, and is measured on the chroma's grid: luma, u and v together.
  const cv::Mat& dark = burst.binned[0].nv12;
  const cv::Mat predicted = binned_by_4(prediction).nv12;
  const cv::Size grid = nv12_chroma(dark).size();
  cv::Mat luma_error, chroma_error, level, grid_source;
  cv::subtract(nv12_luma(dark), nv12_luma(predicted), luma_error, cv::noArray(), CV_32F);
  cv::resize(luma_error, luma_error, grid, 0, 0, cv::INTER_AREA);
  cv::subtract(nv12_chroma(dark), nv12_chroma(predicted), chroma_error, cv::noArray(), CV_32F);
  cv::resize(burst.binned[1].luma(), level, grid, 0, 0, cv::INTER_AREA);
  cv::resize(source, grid_source, grid, 0, 0, cv::INTER_AREA);
  std::vector<cv::Mat> planes{luma_error};
  std::vector<cv::Mat> chroma_planes;
  cv::split(chroma_error, chroma_planes);
  planes.insert(planes.end(), chroma_planes.begin(), chroma_planes.end());
  cv::Mat error;
  cv::merge(planes, error);
  // Only where the bright pixels moved: elsewhere the curve serves.
  cv::Mat grid_target;
  cv::resize(target, grid_target, grid, 0, 0, cv::INTER_AREA);
  grid_target.convertTo(grid_target, CV_32F, 1.0 / kMarked);
  cv::split(banded_local_mean(error, grid_source, level, kBandsFrom), planes);
  for (cv::Mat& plane : planes) plane = plane.mul(grid_target);
  cv::Mat uv_correction;
  cv::merge(std::vector<cv::Mat>{planes[1], planes[2]}, uv_correction);

  // Only the box around the moved bright pixels is corrected: the repair takes nothing beyond.
  cv::Mat luma = prediction.y->to_mat();
  cv::Mat chroma = prediction.uv->to_mat();
  constexpr int kBinning = 4;  // of the binned frames
  const cv::Rect box = cv::boundingRect(target) + cv::Point(-1, -1) + cv::Size(2, 2);
  const cv::Rect luma_box =
      cv::Rect(box.tl() * kBinning, box.br() * kBinning) & cv::Rect(cv::Point(), luma.size());
  const cv::Rect chroma_box(luma_box.x / 2, luma_box.y / 2, luma_box.width / 2,
                            luma_box.height / 2);
  add_stretched(luma, planes[0], luma_box);
  add_stretched(chroma, uv_correction, chroma_box);
  return GpuFrame{make_cli_copy(luma), make_cli_copy(chroma)};
}

}  // namespace

cv::Mat repaint_moved_dark_frame(const Burst& burst, const cv::Mat& mask) {
  constexpr int kFullRepair = 128;  // the weight at which a repair takes the replacement wholly
  constexpr int kLeastMoved = 3;    // binned pixels, the side of a square that fits into it
  const cv::Mat& dark = burst.binned[0].bgr;
  const cv::Mat& reference = burst.binned[1].bgr;
  QO_ASSERT(mask.size() == reference.size());
  cv::Mat moved = mask < kMarked / 2;
  // Lone binned pixels are the grain of a texture that the mask could not follow, not a thing
  // that moved; they are left, and a still scene costs no repaint.
  erode_square(moved, kLeastMoved);
  dilate_square(moved, kLeastMoved);
  moved = with_outlines(moved);
  const int count = cv::countNonZero(moved);
  HDR_LOGD("dark frame repainted: %d binned pixels", count);
  if (count == 0) return mask;

  const GpuFrame prediction = corrected_locally(
      burst, retoned(burst.frames[1], darkening_curves(dark, reference)), mask, moved);
  blend_into(burst.frames[0], prediction, moved / kMarked * kFullRepair);
  return cv::max(mask, moved);
}

}  // namespace qohdr
