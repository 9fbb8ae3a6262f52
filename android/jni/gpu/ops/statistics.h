// Measures of a half-float image. Each waits for the queue.
#pragma once

#include <vector>

#include "gpu/cl_image.h"

namespace qohdr {

// How far a fused luma leaves the range 0..255.
struct RangeExcess {
  float scale1;  // the mean overshoot of the pixels above 255, in units of 255
  float scale2;  // the share of the pixels below 0
};
// Also takes CV_8UC1.
RangeExcess calcScale(const ClImage& img);
// The same, with the overshoot only of the pixels where the CV_8UC1 `skip`, of img's size, is 0.
RangeExcess calcScale(const ClImage& img, const ClImage& skip);

// A half-float image's pixels by value, read once, so that the shares of its pixels that many
// lines carry over a level take no further pass over the image.
class LiftedShares {
 public:
  explicit LiftedShares(const ClImage& img);
  // The share of the pixels that the line `slope` x value + `intercept` carries above 255.
  double over_white(float slope, float intercept) const;
  // The same with `level` in place of 255.
  double over(float slope, float intercept, float level) const;

 private:
  struct Held {
    float value;
    int pixels;
  };
  std::vector<Held> held_;  // each value that some pixel holds
  int pixels_;
};

// No capture calls this; its tests do.
float calc_image_sum(const ClImage& img);

// A gain between 0.9 and 1 that damps a coarse pyramid level (0 to 14) with much energy.
// No capture calls this; its tests do.
float calc_layer_gain(const ClImage& img, int level);

}  // namespace qohdr
