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
  cv::Mat across_columns, across_rows;
  cv::Sobel(luma, across_columns, CV_32F, 1, 0);
  cv::Sobel(luma, across_rows, CV_32F, 0, 1);
  across_columns = cv::abs(across_columns);
  across_rows = cv::abs(across_rows);
  cv::blur(across_columns, across_columns, {kArea, kArea});
  cv::blur(across_rows, across_rows, {kArea, kArea});
  for (int y = 0; y < mask.rows; ++y) {
    uint8_t* marks = mask.ptr<uint8_t>(y);
    const int from_row_edge = std::min(y, mask.rows - 1 - y);
    for (int x = 0; x < mask.cols; ++x) {
      if (marks[x] == 0) continue;
      // A band along the top or bottom is stretched down the columns, one along a side across.
      const bool down_columns = from_row_edge < std::min(x, mask.cols - 1 - x);
      const float along = (down_columns ? across_rows : across_columns).at<float>(y, x);
      const float across = (down_columns ? across_columns : across_rows).at<float>(y, x);
      if (along <= across + kLeastStreak) marks[x] = 0;
    }
  }
  return mask;
}

}  // namespace qohdr
