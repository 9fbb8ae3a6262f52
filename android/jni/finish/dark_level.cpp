/*
 * Estimates a veil level for each pixel from the colour image, then replaces luma through a lookup
 * table chosen by that level. The estimate is complete before the luma is overwritten, so the
 * result does not feed back into it.
 */
#include "finish/dark_level.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "neon/arithmetic.h"
#include "neon/channel_extremes.h"
#include "neon/color.h"
#include "neon/nv12.h"
#include "neon/rows.h"

namespace qohdr {
namespace {

constexpr int kVeilDivisor = 8;

cv::Mat local_dark_level(const cv::Mat& nv12) {
  const cv::Mat bgr = yuv2bgr_neon(nv12);
  cv::Mat dark(bgr.size(), CV_8UC1);
  get_min_from_3channels_8u_neon(bgr, dark);
  cv::Mat veil;
  cv::blur(dark, veil, {3, 3});
  myscaledivide_8U(veil, kVeilDivisor, veil);
  // A dark pixel among bright ones never loses more than its own darkest channel.
  return cv::min(veil, dark);
}

// A row of 256 stretched levels for each dark level that can occur.
cv::Mat1b stretch_tables() {
  cv::Mat1b tables(256 / kVeilDivisor, 256);
  for (int dark = 0; dark < tables.rows; ++dark) {
    for (int level = 0; level < 256; ++level) {
      // With dark = 20, level 100 gives 80 * 255 / 235 = 86, level 20 or less gives 0, and 255
      // stays 255.
      tables(dark, level) = static_cast<uint8_t>(std::max(level - dark, 0) * 255 / (255 - dark));
    }
  }
  return tables;
}

}  // namespace

void dark_level_stretch(cv::Mat& nv12) {
  const cv::Mat dark_level = local_dark_level(nv12);
  const cv::Mat1b tables = stretch_tables();
  cv::Mat luma = nv12_luma(nv12);
  neon::map_elements<uint8_t, uint8_t, uint8_t>(
      luma, [&](int level, int dark) { return tables(dark, level); }, luma, dark_level);
}

}  // namespace qohdr
