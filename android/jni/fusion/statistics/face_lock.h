// The face lock keeps the tone decisions steady over successive captures of one scene, so that a
// face does not change its brightness from one to the next.
#pragma once

#include <opencv2/core.hpp>
#include <type_traits>
#include <vector>

#include "fusion/statistics/face_mask.h"
#include "fusion/statistics/regions.h"
#include "gpu/ops/statistics.h"

namespace qohdr {

// What the last capture made without the lock saw and decided. Each stage owns its fields and
// passes its fresh values through latch().
struct Face_relate_para {
  explicit Face_relate_para(double threshold = 0.2) : corr_threshold(threshold) {}

  // `fresh`, which is then stored; or, while the lock holds, the value stored earlier.
  template <typename T>
  T latch(T& stored, std::type_identity_t<T> fresh) const {
    if (!is_lock_face) stored = fresh;
    return stored;
  }

  // The scene, kept by update_face_lock().
  bool is_lock_face = false;
  double corr_threshold;  // largest distance of the histograms' correlation from 1 that locks
  cv::Mat lock_hist = cv::Mat::zeros(256, 1, CV_32F);
  cv::Size lock_size{-1, -1};
  float face_area = -1;  // share of the image that is well-exposed face; no face unless positive

  // The tone statistics.
  RegionMeans face_map;
  bool use_mid_band = false;  // the middle anchor is the band around 128

  // The four-frame pipeline.
  bool is_fusion_phase2 = false;
  bool m18_boost = false;
  bool m10_top_dark = false;  // a dark scene
  bool face_overexposed = false;
  float ev0_face_mean = 0;
  float ev0_dark_area = 0;
  float ev0_expo_area = 0;
  float evm_expo_diff = 1;  // difference of the clipped shares of the two darkest exposures
  int ev0_P2 = 0;
  float ev0_minus = 0;

  // The zero-minus-minus pipeline.
  float roi_ratio = 0;
  float linear_mul = 0;
  float linear_minus = 0;

  // The blend drivers. A list has one entry for each corrected level of one pass, coarsest first.
  std::vector<RangeExcess> lock_scales1;
  std::vector<RangeExcess> lock_scales2;
  std::vector<RangeExcess> lock_scales3;
  bool lock_use_pwl = false;
  bool lock_use_pwl_alt = false;  // the same for the Q8 driver
  bool lock_line1_low = false;
  bool lock_dark_override = false;
  float lock_bright_target = 0;
  float lock_slope_0 = 0;
};

// Call once for each capture, before its fusion. The lock holds if `is_magnet_lock` asks for it and
// the 8-bit `img` has the size and nearly the histogram of the recorded scene; otherwise `img`
// becomes the recorded scene. There may be no face. Returns whether the lock holds.
bool update_face_lock(Face_relate_para& face_para, const cv::Mat& img, bool is_magnet_lock,
                      const FaceMask& faces);

}  // namespace qohdr
