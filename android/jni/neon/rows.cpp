#include "neon/rows.h"

namespace qohdr::neon {

size_t bytesize(int code) {
  if (code < 0 || code > CV_32FC2 || CV_MAT_DEPTH(code) > CV_32F) CV_Error(1, "bad");
  return CV_ELEM_SIZE(code);
}

void for_each_band(int rows, size_t elements, const std::function<void(int, int)>& body) {
  constexpr size_t kMinParallelElements = 2'000'000;  // below, waking the cores costs more
  constexpr size_t kBandElements = 250'000;
  if (elements == 0) return;
  if (elements < kMinParallelElements) return body(0, rows);
  cv::parallel_for_(
      cv::Range(0, rows), [&](const cv::Range& band) { body(band.start, band.end); },
      static_cast<double>(elements) / kBandElements);
}

}  // namespace qohdr::neon
