/*
 * Turns frames, GPU images and tone curves into picture files. The NV12 writers meet in
 * write_nv12_image, which converts each pixel to BGR, and the curve plot is drawn on a 256 x 256
 * canvas.
 */
#include "image/dump.h"

#include "gpu/cl_image.h"
#include "image/nv12_file.h"
#include "platform/arm_arithmetic.h"
#include "support/check.h"
#include "support/dump_config.h"

namespace qohdr {

bool write_nv12_image(const std::string& file_name, const cv::Mat& nv12) {
  const auto to_bgr = [](float y, float u, float v) {
    const auto level = [](double value) { return platform::arm_cast<uint8_t>(value + 0.5); };
    // The formulas need u and v as offsets from neutral: with both 0, all three channels equal y.
    return cv::Vec3b(level(u * 1.772 + y), level(y - 0.34414 * u - 0.71414 * v),
                     level(v * 1.402 + y));
  };
  return dump_mat_to_file(map_nv12_pixels(nv12, to_bgr), file_name);
}

bool dump_nv12(const std::string& file_name, const cv::Mat& y, const cv::Mat& uv) {
  return write_nv12_image(file_name, join_nv12(y, uv));
}

void dump_climage(const std::string& file_name, const ClImage& image) {
  image.dump_to_file(file_name);
}

void drawLookUpTable(const cv::Mat& lut, const char* name) {
  constexpr uint8_t kGridShade = 128, kCurveShade = 255;
  constexpr int kGridSpacing = 10;
  QO_ASSERT(lut.depth() == CV_32F);
  // The plot reads 256 floats in a row through one pointer, whatever the shape of the table.
  QO_ASSERT(lut.isContinuous() && lut.total() * lut.channels() >= 256);

  cv::Mat_<uint8_t> canvas(256, 256, uint8_t{0});
  for (int level = 0; level < 256; level += kGridSpacing) {
    // Row 0 is the top of the picture, so level 0 belongs in row 255.
    canvas.row(255 - level) = kGridShade;
    canvas.col(level) = kGridShade;
  }
  for (int x = 0; x < 256; ++x) {
    canvas(platform::arm_cast<uint8_t>(255 - lut.ptr<float>()[x]), x) = kCurveShade;
    // Drawn after the curve's point, so where the curve equals the identity the diagonal's shade
    // is what shows.
    canvas(255 - x, x) = kGridShade;
  }
  dump_mat_to_file(canvas, get_dump_prefix() + std::string(name) + ".y.bmp");
}

}  // namespace qohdr
