/*
 * Both functions subtract a blurred copy from the luma, map the difference through the same kind
 * of correction table and add the outcome back, one on a ClImage and the other on a cv::Mat.
 */
#include "finish/sharpen.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "gpu/ops/filters.h"
#include "gpu/ops/sharpen.h"
#include "image/level_curve.h"
#include "image/mat_ops.h"
#include "neon/detail_layer.h"
#include "support/check.h"

namespace qohdr {
namespace {

// From a detail to its correction, both plus 128.
cv::Mat correction_table(float dead_zone, float limit, float gain) {
  LevelCurve curve = identity_curve();
  for (float& entry : curve) {
    const float detail = entry - 128;
    // Coring shrinks the detail towards 0 and keeps its sign. With dead zone 2, gain 3 and limit
    // 20, a detail of -5 becomes -9, stored as 119, and one of 10 is cut from 24 to 20, stored as
    // 148.
    const float cored = std::copysign(std::max(std::abs(detail) - dead_zone, 0.0f), detail);
    entry = std::max(std::min(cored * gain, limit), -limit) + 128;
  }
  return to_table(curve, CV_8U);
}

}  // namespace

void ocl_sharpen(ClImage& image, int dead_zone, int thresh, int gain) {
  // Up to 127, 128 plus or minus the limit stays within 1..255 and fits the 8-bit table.
  QO_ASSERT(thresh < 128);
  ClImage work(image.dims(), image.type);
  ocl_gaussianBlur3(image, work);
  ocl_sharpen_lut_diff(image, work, work, ClImage(correction_table(dead_zone, thresh, gain)));
  ocl_sharpen_add_blur(image, work);
}

void detail_boost(const cv::Mat& src, cv::Mat& dst, int dead_zone, int limit, int gain) {
  QO_ASSERT(src.type() == CV_8UC1);
  cv::Mat blurred;
  myGaussianBlur(src, blurred, {3, 3}, -1, 0, cv::BORDER_REFLECT_101);
  cv::Mat correction;
  cv::LUT(diff_8U_plus128_neon(src, blurred), correction_table(dead_zone, limit, gain), correction);
  cv::blur(correction, correction, {3, 3});
  dst.create(src.size(), src.type());
  add_8U_minus128_neon(src, correction, dst);
}

}  // namespace qohdr
