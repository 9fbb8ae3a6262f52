/*
 * Spreads an image's rows over cores: a small job stays on the calling thread, and a larger one
 * goes to OpenCV's or the capture's workers.
 */
#include "neon/rows.h"

#include "support/thread_pool.h"

namespace qohdr::neon {

size_t bytesize(int code) {
  // CV_64F (6) lies below CV_32FC2 (13), so the range alone would admit it; the depth test does
  // not.
  if (code < 0 || code > CV_32FC2 || CV_MAT_DEPTH(code) > CV_32F) CV_Error(1, "bad");
  return CV_ELEM_SIZE(code);
}

void for_each_band(int rows, size_t elements, const std::function<void(int, int)>& body,
                   Workers workers) {
  if (rows <= 0 || elements == 0) return;
  if (elements < kMinBandedElements) return body(0, rows);
  if (workers == Workers::kCapture) {
    // Rounded up: 2,000,001 elements ask for 9 bands.
    return side_by_side_bands(
        rows, static_cast<int>((elements + kBandElements - 1) / kBandElements), body);
  }
  cv::parallel_for_(
      cv::Range(0, rows), [&](const cv::Range& band) { body(band.start, band.end); },
      static_cast<double>(elements) / kBandElements);
}

void side_by_side_bands(int rows, int bands, const std::function<void(int, int)>& body) {
  bands = std::clamp(bands, 1, std::max(rows, 1));
  const auto row = [rows, bands](int band) {
    // Each band ends where the next begins: 10 rows in 3 bands split at 3 and 6. The 64-bit
    // product cannot overflow.
    return static_cast<int>(static_cast<int64_t>(rows) * band / bands);
  };
  run_side_by_side(bands, [&](int band) { body(row(band), row(band + 1)); });
}

}  // namespace qohdr::neon
