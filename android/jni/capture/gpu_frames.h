#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "align/cut_out_cells.h"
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
    cut_outs.resize(count);
  }

  int count() const { return static_cast<int>(y.size()); }

  void exchange(int a, int b) {
    std::swap(y.at(a), y.at(b));
    std::swap(uv.at(a), uv.at(b));
    if (std::max(a, b) < static_cast<int>(unfilled.size())) cv::swap(unfilled[a], unfilled[b]);
    if (std::max(a, b) < static_cast<int>(cut_outs.size())) std::swap(cut_outs[a], cut_outs[b]);
  }

  void drop_last() {
    y.pop_back();
    uv.pop_back();
    unfilled.resize(std::min(unfilled.size(), y.size()));
    cut_outs.resize(std::min(cut_outs.size(), y.size()));
  }

  // Per frame, the place of cut_outs that the cut-out filled, or an empty one.
  std::vector<cv::Mat> filled() const {
    std::vector<cv::Mat> places;
    for (const CutOutCells& cut_out : cut_outs) places.push_back(cut_out.filled);
    return places;
  }

  SharedImages y;
  SharedImages uv;
  // Per frame, where the alignment had nothing of it to show (align/warp/unfilled_cells.h), for
  // deghosting; empty where it did not tell. A deghosting that adds or drops slots leaves it stale.
  std::vector<cv::Mat> unfilled;
  // Per darker frame, where the alignment cut out a thing that moved far by itself, as
  // localAlign::process_zoom() gives it; empty where it did not. Stale as `unfilled` is.
  std::vector<CutOutCells> cut_outs;
};

}  // namespace qohdr
