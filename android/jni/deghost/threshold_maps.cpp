/*
 * Builds maps of per-pixel thresholds by blending two values through a mask, and turns a
 * difference into a weight measured against such a map.
 */
#include "deghost/threshold_maps.h"

#include "deghost/deghost.h"
#include "deghost/map_filters.h"
#include "deghost/weight_ramp.h"
#include "neon/arithmetic.h"
#include "support/check.h"
#include "support/timer.h"

namespace qohdr {
namespace {

cv::Mat blend_thresholds(const cv::Mat& mask, double masked, double unmasked) {
  cv::Mat thresholds;
  // A mask of 0 leaves the offset `unmasked`, and 1 adds the scale to reach `masked`; -1 keeps the
  // mask's type.
  mask.convertTo(thresholds, -1, masked - unmasked, unmasked);
  return thresholds;
}

}  // namespace

cv::Mat calc_flow_mask_thre_map(const cv::Mat& src, int thre_a, int thre_b) {
  const MyTimer timer("--- calc_flow_mask_thre_map");
  return blend_thresholds(src, thre_a, thre_b);
}

cv::Mat Deghost::calc_ev6_max_thre_map(const cv::Mat& ev6_ghost_map, int width, int height) const {
  const MyTimer timer("---- calc_ev6_max_thre_map");
  QO_ASSERT(ev6_ghost_map.cols == width / 2);
  QO_ASSERT(ev6_ghost_map.rows == height / 2);
  return blend_thresholds(ev6_ghost_map, weight_thre_high_, weight_thre_still_);
}

cv::Mat calc_src_weight_by_diff2(const cv::Mat& diff, int thre, const cv::Mat& max_thre_map) {
  const MyTimer timer("---- calc_src_weight_by_diff2");
  const cv::Mat max_thre = enlarged(max_thre_map, diff.size());
  cv::Mat headroom(diff.size(), CV_32F);
  mysub_32F(max_thre, diff, headroom);
  cv::Mat weight(diff.size(), CV_32F);
  // With `thre` 4, a map value of 12 and a difference of 6, the weight is 6 * 128 / 8 = 96.
  mydivide_32F(headroom * kFullWeight, max_thre - thre, weight);
  return weight;
}

}  // namespace qohdr
