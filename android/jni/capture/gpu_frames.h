#pragma once

#include <utility>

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
  }

  int count() const { return static_cast<int>(y.size()); }

  void exchange(int a, int b) {
    std::swap(y.at(a), y.at(b));
    std::swap(uv.at(a), uv.at(b));
  }

  void drop_last() {
    y.pop_back();
    uv.pop_back();
  }

  SharedImages y;
  SharedImages uv;
};

}  // namespace qohdr
