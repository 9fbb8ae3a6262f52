#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "gpu/cl_image.h"

namespace qohdr {

// The burst on the GPU: filled by the alignment, repaired by deghosting, consumed by the fusion.
struct GpuFrames {
  GpuFrames() = default;
  GpuFrames(int count, cv::Size size) {
    for (int i = 0; i < count; ++i) {
      y.push_back(make_cli(size, CV_8UC1));
      uv.push_back(make_cli(size / 2, CV_8UC2));
    }
    unfilled.resize(count);
    moved_far.resize(count);
  }

  int count() const { return static_cast<int>(y.size()); }

  void exchange(int a, int b) {
    std::swap(y.at(a), y.at(b));
    std::swap(uv.at(a), uv.at(b));
    for (std::vector<cv::Mat>* cells : {&unfilled, &moved_far}) {
      if (std::max(a, b) < static_cast<int>(cells->size())) cv::swap((*cells)[a], (*cells)[b]);
    }
  }

  void drop_last() {
    y.pop_back();
    uv.pop_back();
    unfilled.resize(std::min(unfilled.size(), y.size()));
    moved_far.resize(std::min(moved_far.size(), y.size()));
  }

  SharedImages y;
  SharedImages uv;
  // Per frame, where the alignment had nothing of it to show (align/warp/unfilled_cells.h), for
  // deghosting; empty where it did not tell. A deghosting that adds or drops slots leaves it stale.
  std::vector<cv::Mat> unfilled;
  // Per darker frame, the cells where the alignment cut out a thing that moved far by itself, as
  // localAlign::process_zoom() gives them; empty where it did not. Stale as `unfilled` is.
  std::vector<cv::Mat> moved_far;
};

}  // namespace qohdr
