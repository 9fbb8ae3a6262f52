/*
 * Loads raw NV12 frames and converts between NV12 and BGR one pixel at a time, in floating point.
 * Both directions pass each result through one helper that rounds it and clamps it to 0..255.
 */
#include "image/nv12_file.h"

#include <fstream>

namespace qohdr {
namespace {

uint8_t nearest_level(double value) { return cv::saturate_cast<uint8_t>(value); }

}  // namespace

cv::Mat read_nv12(const std::string& path, int width, int height) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  cv::Mat nv12 = allocate_nv12({width, height});
  // A file shorter than the frame sets the stream's fail bit, so the return below yields an empty
  // image; bytes beyond the frame are ignored.
  file.read(nv12.ptr<char>(), static_cast<std::streamsize>(nv12.total()));
  return file ? nv12 : cv::Mat();
}

cv::Mat read_nv12_as_bgr(const std::string& path, int width, int height) {
  const cv::Mat nv12 = read_nv12(path, width, height);
  return nv12.empty() ? nv12 : nv12_to_bgr(nv12);
}

cv::Mat nv12_to_bgr(const cv::Mat& nv12) {
  return map_nv12_pixels(nv12, [](float y, float u, float v) {
    return cv::Vec3b(nearest_level(y + 1.773 * u), nearest_level(y - 0.344 * u - 0.714 * v),
                     nearest_level(y + 1.403 * v));
  });
}

cv::Mat bgr_to_nv12(const cv::Mat& bgr) {
  QO_ASSERT(bgr.channels() == 3 && bgr.cols % 2 == 0 && bgr.rows % 2 == 0);
  const cv::Mat_<cv::Vec3b> pixels = bgr;  // converts another depth
  cv::Mat nv12 = allocate_nv12(bgr.size());
  cv::Mat_<uint8_t> luma = nv12_luma(nv12);
  cv::Mat_<cv::Vec2b> chroma = nv12_chroma(nv12);
  for (int y = 0; y < luma.rows; ++y) {
    for (int x = 0; x < luma.cols; ++x) {
      const auto [blue, green, red] = pixels(y, x).val;
      const double brightness = 0.114 * blue + 0.587 * green + 0.299 * red;
      luma(y, x) = nearest_level(brightness);
      if (x % 2 || y % 2) continue;
      // Pure blue (255, 0, 0) has brightness 29.07, so the first value is 225.93 * 0.564 + 128 =
      // 255.4, stored as 255, and the second -29.07 * 0.713 + 128 = 107.3, stored as 107.
      chroma(y / 2, x / 2) = {nearest_level((blue - brightness) * 0.564 + 128),
                              nearest_level((red - brightness) * 0.713 + 128)};
    }
  }
  return nv12;
}

}  // namespace qohdr
