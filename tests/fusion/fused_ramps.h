// Small pictures and their pyramids, for tests of the blend drivers.
#pragma once

#include "fusion/statistics/exposure_statistics.h"
#include "gpu/ops/pyramid.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr::test::ramps {

inline constexpr int kLevels = 6;
inline const cv::Size kSize(150, 98);

// From `low` on the left to `high` on the right.
inline cv::Mat ramp(double low, double high) {
  cv::Mat picture(kSize, CV_32F);
  for (int x = 0; x < kSize.width; ++x) picture.col(x) = low + (high - low) * x / (kSize.width - 1);
  return picture;
}

inline SharedImages fused_pyramid(const cv::Mat& picture, int levels = kLevels) {
  SharedImages pyr =
      oclBuildLaplacePyr_OnLayer0(std::make_shared<ClImage>(upload_as(picture, kHalf)), levels - 1);
  pyr.pop_back();
  return pyr;
}

// An exposure whose entry `offset` has the fused picture's size.
inline SharedImages exposure(const cv::Mat& picture, int offset = 1, int levels = kLevels) {
  SharedImages pyr =
      oclBuildGaussianPyr(std::make_shared<ClImage>(upload_as(picture, CV_8U)), levels - 1);
  pyr.insert(pyr.begin(), offset, nullptr);
  return pyr;
}

inline double column_mean(const cv::Mat& picture, int x) { return cv::mean(picture.col(x))[0]; }

// What a pipeline would have measured: `clipped` of the reference and `largest_blob` of the dark
// frame clipped. The first frame was reported at EV 0.
inline ExposureStatistics statistics_of(float clipped, float largest_blob) {
  ExposureStatistics statistics{ExposureReports{}};
  statistics.ev0_expo_area = clipped;
  statistics.ev0_max_area_ratio = largest_blob;
  return statistics;
}

}  // namespace qohdr::test::ramps
