#include "deghost/burst.h"

#include <algorithm>
#include <cstdint>
#include <opencv2/imgproc.hpp>
#include <utility>

#include "deghost/channels.h"

namespace qohdr {

Burst::Burst(GpuFrames aligned) : frames(std::move(aligned)) {
  for (const GpuFrame& frame : frames) binned.push_back(binned_by_4(frame));
}

std::vector<cv::Mat> Burst::binned_nv12() const {
  std::vector<cv::Mat> nv12;
  for (const BinnedFrame& frame : binned) nv12.push_back(frame.nv12);
  return nv12;
}

cv::Mat Burst::all_still() const { return {size(), CV_8UC1, cv::Scalar(kMarked)}; }

cv::Mat Burst::unfilled_mask(int i, cv::Size size) const {
  if (i >= static_cast<int>(unfilled_cells.size())) return {};
  const cv::Mat& cells = unfilled_cells[i];
  if (cells.empty() || cv::countNonZero(cells) == 0) return {};
  cv::Mat mask;
  cv::resize(cells != 0, mask, size, 0, 0, cv::INTER_NEAREST);
  cv::dilate(mask, mask, cv::Mat());
  return mask;
}

cv::Mat Burst::unfilled_streaks(int i, int reference) const {
  const cv::Mat& luma = binned.at(reference).luma();
  cv::Mat mask = unfilled_mask(i, luma.size());
  if (mask.empty()) return mask;
  constexpr int kArea = 5;  // binned pixels, the side of the square over which variation counts
  // How much more the scene must vary along the stretch, in the 3 x 3 gradient's units (four per
  // grey level a pixel): the grain of a flat sky is no streak.
  constexpr float kLeastStreak = 16;
  // A band along the top or bottom is stretched down the columns, one along a side across.
  enum Edge { kTop, kBottom, kLeft, kRight };
  const auto nearest_edge = [&](int x, int y) {
    const int from_row_edge = std::min(y, mask.rows - 1 - y);
    if (from_row_edge < std::min(x, mask.cols - 1 - x))
      return y <= mask.rows - 1 - y ? kTop : kBottom;
    return x <= mask.cols - 1 - x ? kLeft : kRight;
  };
  // The bands are thin, so the variation is measured over each band's bounds alone: the gradient
  // reads the frame beyond them, and the margin holds what the blur would take from its border.
  cv::Rect bands[4];
  for (int y = 0; y < mask.rows; ++y) {
    const uint8_t* marks = mask.ptr<uint8_t>(y);
    for (int x = 0; x < mask.cols; ++x) {
      if (marks[x] != 0) bands[nearest_edge(x, y)] |= cv::Rect(x, y, 1, 1);
    }
  }
  for (int edge = kTop; edge <= kRight; ++edge) {
    const cv::Rect band = bands[edge];
    if (band.empty()) continue;
    const int margin = kArea / 2;
    const cv::Rect area = cv::Rect(band.x - margin, band.y - margin, band.width + 2 * margin,
                                   band.height + 2 * margin) &
                          cv::Rect({}, luma.size());
    cv::Mat across_columns, across_rows;
    cv::Sobel(luma(area), across_columns, CV_32F, 1, 0);
    cv::Sobel(luma(area), across_rows, CV_32F, 0, 1);
    across_columns = cv::abs(across_columns);
    across_rows = cv::abs(across_rows);
    cv::blur(across_columns, across_columns, {kArea, kArea});
    cv::blur(across_rows, across_rows, {kArea, kArea});
    const bool down_columns = edge == kTop || edge == kBottom;
    const cv::Mat& along = down_columns ? across_rows : across_columns;
    const cv::Mat& across = down_columns ? across_columns : across_rows;
    for (int y = band.y; y < band.y + band.height; ++y) {
      uint8_t* marks = mask.ptr<uint8_t>(y);
      for (int x = band.x; x < band.x + band.width; ++x) {
        if (marks[x] == 0 || nearest_edge(x, y) != edge) continue;
        const cv::Point at(x - area.x, y - area.y);
        if (along.at<float>(at) <= across.at<float>(at) + kLeastStreak) marks[x] = 0;
      }
    }
  }
  return mask;
}

}  // namespace qohdr
