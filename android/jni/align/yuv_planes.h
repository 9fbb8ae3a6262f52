// The two planes of a 4:2:0 semi-planar frame.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// Like cv::Mat, a header: copies share their pixels, and a const one does not protect them.
struct YuvPlanes {
  cv::Mat y;   // CV_8UC1
  cv::Mat uv;  // CV_8UC2, of half the width and height

  // New planes with undefined contents.
  static YuvPlanes allocate(cv::Size size);

  // Views of a frame buffer, which holds the packed luma plane and then the packed chroma plane.
  // No capture calls this; only the CPU alignment and its tests do.
  static YuvPlanes of_buffer(const cv::Mat& buffer, cv::Size size);

  // Views of a region, given in luma pixels.
  YuvPlanes operator()(cv::Rect region) const;

  // Both write into the pixels that `dst` already has; resize_to interpolates linearly.
  void copy_to(const YuvPlanes& dst) const;
  void resize_to(const YuvPlanes& dst) const;

  // Whether these are the planes of a frame of the given size.
  bool has_size(cv::Size size) const;
};

// The part of the chroma plane that lies under a region of the luma plane.
inline cv::Rect chroma_region(cv::Rect luma) {
  return {luma.x / 2, luma.y / 2, luma.width / 2, luma.height / 2};
}

}  // namespace qohdr
