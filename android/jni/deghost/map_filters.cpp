/*
 * Wraps OpenCV filters and the NEON binary morphology for use on whole maps. Opening and closing
 * are built from the two square filters, and both interior functions cut the same rectangle, so
 * they agree on what a margin leaves. No state is kept between calls.
 */
#include "deghost/map_filters.h"

#include <opencv2/imgproc.hpp>

#include "deghost/channels.h"
#include "image/resized.h"
#include "neon/morphology.h"

namespace qohdr {

void erode_square(cv::Mat& map, int window) {
  cv::erode(map, map, cv::getStructuringElement(cv::MORPH_RECT, {window, window}));
}

void dilate_square(cv::Mat& map, int window) {
  cv::dilate(map, map, cv::getStructuringElement(cv::MORPH_RECT, {window, window}));
}

void open_square(cv::Mat& map, int window) {
  erode_square(map, window);
  dilate_square(map, window);
}

void close_square(cv::Mat& map, int window) {
  dilate_square(map, window);
  erode_square(map, window);
}

void box_mean(cv::Mat& map, int window) { cv::blur(map, map, {window, window}); }

cv::Mat box_mean_of(const cv::Mat& map, int window) {
  cv::Mat mean;
  cv::blur(map, mean, {window, window});
  return mean;
}

void smooth_gaussian(cv::Mat& map, int window) { cv::GaussianBlur(map, map, {window, window}, 0); }

void spread_differences(cv::Mat& map, std::initializer_list<int> windows) {
  // The mean needs a map of its own, since the maximum still reads the unblurred values. Each
  // window blurs what the ones before it have raised, so the order of `windows` matters.
  cv::Mat mean;
  for (const int window : windows) {
    cv::blur(map, mean, {window, window});
    cv::max(map, mean, map);
  }
}

void close_mask(cv::Mat& mask) {
  dilate_rect_binary_8UC1(mask, kMarked, 3);
  erode_rect_binary_8UC1(mask, kMarked, 3);
}

cv::Mat enlarged(const cv::Mat& map, cv::Size size) { return resized(map, size, cv::INTER_LINEAR); }

namespace {

cv::Rect interior_of(cv::Size size, int margin) {
  // With a margin of 5, a side of 12 leaves 2 pixels, a side of 10 leaves 0 and a shorter one a
  // negative length. cv::Rect::empty() holds for the last two, so callers test it before they cut.
  return {margin, margin, size.width - 2 * margin, size.height - 2 * margin};
}

}  // namespace

float interior_sum(const cv::Mat& map, int margin) {
  const cv::Rect interior = interior_of(map.size(), margin);
  return interior.empty() ? 0.0f : static_cast<float>(cv::sum(map(interior))[0]);
}

cv::Mat interior_only(const cv::Mat& map, int margin) {
  cv::Mat inside = cv::Mat::zeros(map.size(), map.type());
  if (const cv::Rect interior = interior_of(map.size(), margin); !interior.empty()) {
    map(interior).copyTo(inside(interior));
  }
  return inside;
}

}  // namespace qohdr
