#include "neon/nv12.h"

#include "support/check.h"

namespace qohdr {

cv::Mat allocate_nv12(cv::Size picture) {
  return cv::Mat(picture.height * 3 / 2, picture.width, CV_8UC1);
}

cv::Mat nv12_luma(const cv::Mat& nv12) {
  QO_ASSERT(nv12.type() == CV_8UC1);
  // H + H/2 rows hold H rows of luma, also where H is odd and the last row of luma has a row of
  // chroma only for the pair of rows above it.
  return nv12.rowRange(0, (nv12.rows * 2 + 2) / 3);
}

cv::Mat nv12_chroma(const cv::Mat& nv12) {
  const cv::Rect plane(0, nv12_luma(nv12).rows, nv12.cols / 2 * 2, nv12.rows / 3);
  return plane.empty() ? cv::Mat(0, 0, CV_8UC2) : nv12(plane).reshape(2);
}

cv::Mat join_nv12(const cv::Mat& y, const cv::Mat& uv) {
  QO_ASSERT(y.type() == CV_8UC1 && uv.type() == CV_8UC2);
  QO_ASSERT(y.size() == uv.size() * 2);
  cv::Mat nv12 = allocate_nv12(y.size());
  y.copyTo(nv12_luma(nv12));
  uv.copyTo(nv12_chroma(nv12));
  return nv12;
}

}  // namespace qohdr
