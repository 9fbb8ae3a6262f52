#include "deghost/burst.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <opencv2/imgproc.hpp>
#include <utility>

#include "deghost/channels.h"
#include "deghost/map_filters.h"
#include "deghost/tone_curves.h"
#include "image/boxes.h"
#include "image/cell_map.h"
#include "support/check.h"

namespace qohdr {
namespace {

// A band along the top or bottom is stretched down the columns, one along a side across them.
enum Edge { kTop, kBottom, kLeft, kRight, kEdges };

Edge nearest_edge(cv::Size size, int x, int y) {
  const int from_row_edge = std::min(y, size.height - 1 - y);
  if (from_row_edge < std::min(x, size.width - 1 - x))
    return y <= size.height - 1 - y ? kTop : kBottom;
  return x <= size.width - 1 - x ? kLeft : kRight;
}

// The bounds of the marked pixels nearest to each edge.
std::array<cv::Rect, kEdges> bands_by_edge(const cv::Mat& mask) {
  std::array<cv::Rect, kEdges> bands;
  for (int y = 0; y < mask.rows; ++y) {
    const uint8_t* marks = mask.ptr<uint8_t>(y);
    for (int x = 0; x < mask.cols; ++x) {
      if (marks[x] != 0) bands[nearest_edge(mask.size(), x, y)] |= cv::Rect(x, y, 1, 1);
    }
  }
  return bands;
}

constexpr int kVariationSquare = 5;  // binned pixels, the side of a square over which it counts

// How much the scene varies along the stretch from an edge and across it, over `area` of the frame:
// the absolute 3 x 3 gradients, averaged over squares.
struct Variation {
  cv::Rect area;
  cv::Mat1f along;
  cv::Mat1f across;
};

// The bands are thin, so the variation is measured over a band's bounds alone: the gradient reads
// the frame beyond them, and the margin holds what the blur would take from its border.
Variation variation_around(const cv::Mat& luma, cv::Rect band, Edge edge) {
  constexpr int kMargin = kVariationSquare / 2;
  const cv::Rect area = grown_within(band, kMargin, luma.size());
  cv::Mat across_columns, across_rows;
  cv::Sobel(luma(area), across_columns, CV_32F, 1, 0);
  cv::Sobel(luma(area), across_rows, CV_32F, 0, 1);
  across_columns = cv::abs(across_columns);
  across_rows = cv::abs(across_rows);
  cv::blur(across_columns, across_columns, {kVariationSquare, kVariationSquare});
  cv::blur(across_rows, across_rows, {kVariationSquare, kVariationSquare});
  const bool down_columns = edge == kTop || edge == kBottom;
  return {area, down_columns ? across_rows : across_columns,
          down_columns ? across_columns : across_rows};
}

}  // namespace

Burst::Burst(GpuFrames aligned) : frames(std::move(aligned)) {
  for (const GpuFrame& frame : frames) binned.push_back(binned_by_4(frame));
}

Burst::Burst(GpuFrames aligned, std::vector<BinnedFrame> binned)
    : frames(std::move(aligned)), binned(std::move(binned)) {
  QO_ASSERT(this->binned.size() == frames.size());
}

std::vector<cv::Mat> Burst::binned_nv12() const {
  std::vector<cv::Mat> nv12;
  for (const BinnedFrame& frame : binned) nv12.push_back(frame.nv12);
  return nv12;
}

cv::Mat Burst::all_still() const { return {size(), CV_8UC1, cv::Scalar(kMarked)}; }

cv::Mat Burst::filled(int i) const {
  return i < static_cast<int>(filled_places.size()) ? filled_places[i] : cv::Mat();
}

cv::Mat Burst::unfilled_mask(int i, cv::Size size) const {
  if (i >= static_cast<int>(unfilled_cells.size())) return {};
  return qohdr::unfilled_mask(unfilled_cells[i], this->size(), size);
}

cv::Mat Burst::unfilled_streaks(int i, int reference) const {
  const cv::Mat& luma = binned.at(reference).luma();
  cv::Mat mask = unfilled_mask(i, luma.size());
  if (mask.empty()) return mask;
  // How much more the scene must vary along the stretch, in the 3 x 3 gradient's units (four per
  // grey level a pixel): the grain of a flat sky is no streak.
  constexpr float kLeastStreak = 16;
  const std::array<cv::Rect, kEdges> bands = bands_by_edge(mask);
  for (const Edge edge : {kTop, kBottom, kLeft, kRight}) {
    const cv::Rect band = bands[edge];
    if (band.empty()) continue;
    const Variation variation = variation_around(luma, band, edge);
    for (int y = band.y; y < band.y + band.height; ++y) {
      uint8_t* marks = mask.ptr<uint8_t>(y);
      for (int x = band.x; x < band.x + band.width; ++x) {
        if (marks[x] == 0 || nearest_edge(mask.size(), x, y) != edge) continue;
        const cv::Point at = cv::Point(x, y) - variation.area.tl();
        if (variation.along(at) <= variation.across(at) + kLeastStreak) marks[x] = 0;
      }
    }
  }
  return mask;
}

cv::Mat unfilled_mask(const cv::Mat& cells, cv::Size frame, cv::Size size) {
  if (cells.empty() || cv::countNonZero(cells) == 0) return {};
  cv::Mat mask = cells_on_grid(cells, frame, size);
  cv::dilate(mask, mask, cv::Mat());
  return mask;
}

cv::Mat agrees_beside(const cv::Mat& darker, const cv::Mat& brighter, const cv::Mat& unfilled) {
  constexpr int kInside = 7;      // binned pixels, the side of the square that reaches inside
  constexpr int kAround = 15;     // binned pixels, the side of the square that is averaged
  constexpr float kAgree = 10;    // grey levels in the brightest channel's difference
  constexpr float kEnough = 0.2;  // of the square's pixels, inside
  cv::Mat inside = unfilled.clone();
  dilate_square(inside, kInside);
  inside &= ~unfilled;
  cv::Mat difference, count;
  max_channel_difference(match_to_aligned_reference(darker, brighter), brighter)
      .convertTo(difference, CV_32F);
  difference.setTo(0, ~inside);
  inside.convertTo(count, CV_32F, 1.0 / kMarked);
  cv::boxFilter(difference, difference, -1, {kAround, kAround}, {-1, -1}, false);
  cv::boxFilter(count, count, -1, {kAround, kAround}, {-1, -1}, false);
  return (count > kEnough * kAround * kAround) & (difference < kAgree * count);
}

}  // namespace qohdr
