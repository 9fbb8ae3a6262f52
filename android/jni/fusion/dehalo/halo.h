// What the de-halo steps share: the measurement in the highlights.
#pragma once

#include <opencv2/core.hpp>

#include "gpu/cl_image.h"

namespace qohdr {

// The fused luma beside one exposure, in the exposure's brightest pixels.
struct Halo {
  // The highlights are the brightest `share` of `locator`, which has the size of `exposure_small`.
  Halo(const ClImage& fused, const cv::Mat& exposure_small, const cv::Mat& locator,
       double share = 0.01);

  // Measures in the pixels of a mask of the size of `exposure_small` instead.
  void measure_in(const cv::Mat& region);

  // The mask of the pixels where the half-float `weight`, of any size, is close to 1.
  cv::Mat dominant_region(const ClImage& weight) const;

  // Measures again where the half-float `weight` is close to 1, and keeps plausible means. Returns
  // whether it kept them.
  bool refine(const ClImage& weight);

  float diff() const { return u2_b - u1_b; }
  int distance() const;  // |diff| in whole levels
  bool has_means() const { return u1_b > 0 && u2_b > 0; }

  // The exposure moved by distance() towards the fused highlights if `shift`, else as it is.
  ClImage aligned(const ClImage& exposure, bool shift) const;

  // A bell around the fused highlights.
  ClImage highlight_lut() const;

  // 8-bit tables that match the two images' histograms.
  ClImage curve_to_exposure() const;
  ClImage curve_to_fused() const;

  ClImage fused8;  // the fused luma in 8 bits, for the kernels to correct
  cv::Mat fused_small;
  cv::Mat exposure_small;
  int pos99;   // the level at which the highlights begin
  float u1_b;  // their mean in the exposure
  float u2_b;  // and in the fused luma
};

}  // namespace qohdr
