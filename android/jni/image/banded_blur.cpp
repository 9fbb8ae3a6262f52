#include "image/banded_blur.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "neon/rows.h"
#include "support/check.h"
#include "support/thread_pool.h"

namespace qohdr {

cv::Mat gaussian_blur_in_bands(const cv::Mat& src, double sigma, int border) {
  QO_ASSERT(src.depth() == CV_32F && sigma > 0);
  cv::Mat blurred(src.size(), src.type());
  if (src.empty()) return blurred;
  // Each band blurs across again the rows that its kernel reaches beyond it, some 4 sigma on
  // either side, so a band is no shorter than that.
  const int reach = std::max(cvRound(4 * sigma), 1);
  const int bands = std::clamp(src.rows / reach, 1, ThreadPool::instance().numThreads() + 1);
  neon::side_by_side_bands(src.rows, bands, [&](int begin, int end) {
    cv::Mat band = blurred.rowRange(begin, end);
    cv::GaussianBlur(src.rowRange(begin, end), band, {0, 0}, sigma, sigma, border);
  });
  return blurred;
}

}  // namespace qohdr
