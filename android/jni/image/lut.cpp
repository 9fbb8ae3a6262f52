/*
 * Checks the images and the table, then leaves the lookup to one kernel for both pixel types.
 */
#include "image/lut.h"

#include "neon/lookup.h"
#include "support/check.h"

// Uses the names src, lut and dst from the function around it. The last check has no semicolon,
// because the caller's line supplies it.
#define ASSERT_LOOK_UP(type_code)      \
  QO_ASSERT(lut.isContinuous());       \
  QO_ASSERT(lut.type() == CV_8UC1);    \
  QO_ASSERT(src.type() == type_code);  \
  QO_ASSERT(dst.type() == type_code);  \
  QO_ASSERT(src.size() == dst.size()); \
  QO_ASSERT(lut.total() >= 256)

namespace qohdr {

void LUT_8UC1(const cv::Mat& src, const cv::Mat& lut, cv::Mat& dst) {
  ASSERT_LOOK_UP(CV_8UC1);
  neon::look_up_bytes(src, lut.ptr(), dst);
}

void LUT_8UC3(const cv::Mat& src, const cv::Mat& lut, cv::Mat& dst) {
  ASSERT_LOOK_UP(CV_8UC3);
  neon::look_up_bytes(src, lut.ptr(), dst);
}

}  // namespace qohdr
