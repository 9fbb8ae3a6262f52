#include "deghost/burst.h"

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

}  // namespace qohdr
