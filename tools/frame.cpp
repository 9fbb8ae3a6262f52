/*
 * Moves pictures between files and the NV12 layout the tools work in, choosing the route by file
 * extension. Packed NV12 is read and written byte for byte, while other files pass through
 * OpenCV's codecs and the two colour conversions. Both conversions swap the chroma planes, since
 * OpenCV orders them Cr, Cb and NV12 stores Cb first. Problems in reading or in a size throw,
 * whereas a failed write is reported by the return value.
 */
#include "tools/frame.h"

#include <charconv>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>
#include <vector>

namespace tools {
namespace {

bool is_nv12(const std::string& path) { return path.ends_with(".nv12") || path.ends_with(".yuv"); }

std::streamsize bytes_of(const cv::Mat& plane) { return plane.total() * plane.elemSize(); }

Frame read_nv12(const std::string& path, cv::Size size) {
  if (size.empty()) throw std::runtime_error("--size is needed for " + path);
  // For 6x4 this makes 24 bytes of luma and a 3x2 chroma plane of two-byte pairs, 12 bytes.
  const Frame frame = {cv::Mat(size, CV_8UC1), cv::Mat(size / 2, CV_8UC2)};
  std::ifstream file(path, std::ios::binary);
  // Copying a cv::Mat copies only its header, so reading into the loop's plane fills the frame.
  // Newly made planes have no gaps between rows, so one read covers each.
  for (cv::Mat plane : {frame.y, frame.uv}) file.read(plane.ptr<char>(), bytes_of(plane));
  // A short file fails the read; a longer one still has a byte to peek at. Either way the size is
  // wrong.
  if (!file || file.peek() != EOF)
    throw std::runtime_error(path + " is not NV12 of the given size");
  return frame;
}

Frame read_image(const std::string& path) {
  const cv::Mat picture = cv::imread(path);
  if (picture.rows < 2 || picture.cols < 2) throw std::runtime_error(path + " is not an image");
  // Integer division rounds the sides down to even: 7x5 becomes 6x4.
  return from_bgr(picture(cv::Rect({}, picture.size() / 2 * 2)));
}

}  // namespace

Frame from_bgr(const cv::Mat& bgr) {
  cv::Mat ycrcb;
  cv::cvtColor(bgr, ycrcb, cv::COLOR_BGR2YCrCb);
  cv::Mat planes[3];
  cv::split(ycrcb, planes);
  Frame frame{planes[0], {}};
  cv::merge(std::vector{planes[2], planes[1]}, frame.uv);
  // Halving with INTER_AREA averages each 2x2 block of chroma.
  cv::resize(frame.uv, frame.uv, bgr.size() / 2, 0, 0, cv::INTER_AREA);
  return frame;
}

cv::Mat to_bgr(const Frame& frame) {
  cv::Mat chroma, uv[2], picture;
  cv::resize(frame.uv, chroma, frame.y.size());
  cv::split(chroma, uv);
  cv::merge(std::vector{frame.y, uv[1], uv[0]}, picture);
  cv::cvtColor(picture, picture, cv::COLOR_YCrCb2BGR);
  return picture;
}

Frame read_frame(const std::string& path, cv::Size nv12_size) {
  if (!std::ifstream(path)) throw std::runtime_error("cannot read " + path);
  return is_nv12(path) ? read_nv12(path, nv12_size) : read_image(path);
}

cv::Size parse_nv12_size(std::string_view text) {
  constexpr int kMinSide = 2;
  const auto is_side = [](int side) { return side >= kMinSide && side <= kMaxFrameSide; };
  int width = 0, height = 0;
  const char* end = text.data() + text.size();
  const auto [separator, error] = std::from_chars(text.data(), end, width);
  if (error == std::errc() && separator != end && *separator == 'x') {
    const auto [last, error2] = std::from_chars(separator + 1, end, height);
    // Requiring last == end refuses trailing text, such as "4000x3000p".
    if (error2 == std::errc() && last == end && is_side(width) && is_side(height))
      return {width, height};
  }
  throw std::runtime_error("--size wants WxH, such as 4000x3000, not '" + std::string(text) + "'");
}

bool write_frame(const std::string& path, const Frame& frame) {
  // imwrite throws for an extension it has no encoder for; asking first turns that into false.
  if (!is_nv12(path)) return cv::haveImageWriter(path) && cv::imwrite(path, to_bgr(frame));
  std::ofstream file(path, std::ios::binary);
  // Clones have continuous rows, so a view into padded memory is also written packed.
  for (const cv::Mat& plane : {frame.y.clone(), frame.uv.clone()}) {
    file.write(plane.ptr<char>(), bytes_of(plane));
  }
  // Flushing first brings out errors in bytes that were still buffered.
  return file.flush().good();
}

}  // namespace tools
