#include "deghost/burst.h"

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

}  // namespace qohdr
