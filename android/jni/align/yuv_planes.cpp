/*
 * Makes, views, copies and scales a luma plane together with its chroma plane of half the size.
 */
#include "align/yuv_planes.h"

#include <opencv2/imgproc.hpp>

#include "support/check.h"

namespace qohdr {

YuvPlanes YuvPlanes::allocate(cv::Size size) {
  return {cv::Mat(size, CV_8UC1), cv::Mat(size / 2, CV_8UC2)};
}

YuvPlanes YuvPlanes::of_buffer(const cv::Mat& buffer, cv::Size size) {
  // For 640 x 480 this is 307200 bytes of luma and 2 * 76800 of chroma, 460800 in all; chroma
  // starts at byte 307200.
  const size_t frame_bytes = size.area() + 2 * (size / 2).area();
  QO_ASSERT(buffer.isContinuous() && buffer.total() * buffer.elemSize() >= frame_bytes);
  return {cv::Mat(size, CV_8UC1, buffer.data),
          cv::Mat(size / 2, CV_8UC2, buffer.data + size.area())};
}

YuvPlanes YuvPlanes::operator()(cv::Rect region) const {
  return {y(region), uv(chroma_region(region))};
}

void YuvPlanes::copy_to(const YuvPlanes& dst) const {
  QO_ASSERT(dst.has_size(y.size()));
  y.copyTo(dst.y);
  uv.copyTo(dst.uv);
}

void YuvPlanes::resize_to(const YuvPlanes& dst) const {
  // Each plane takes its target size from `dst`, so `dst` must already be allocated.
  cv::resize(y, dst.y, dst.y.size(), 0, 0, cv::INTER_LINEAR);
  cv::resize(uv, dst.uv, dst.uv.size(), 0, 0, cv::INTER_LINEAR);
}

bool YuvPlanes::has_size(cv::Size size) const {
  return y.size() == size && y.type() == CV_8UC1 && uv.size() == size / 2 && uv.type() == CV_8UC2;
}

}  // namespace qohdr
