#include "capture/scene_motion.h"

#include "align/flow/homography_flow.h"
#include "align/global/global_homography.h"
#include "align/warp/yuv_remap.h"
#include "capture/mask_regions.h"
#include "image/brightness_curve.h"
#include "image/frame_scale.h"
#include "neon/binning.h"
#include "neon/morphology.h"

namespace qohdr {
namespace {

// A pixel has moved if it differs by more than `difference` grey levels, and so does all of the
// window around it.
struct MotionTest {
  int difference;
  int window;
};

cv::Mat moved_pixels(const cv::Mat& a, const cv::Mat& b, MotionTest test,
                     const cv::Mat& where = {}) {
  cv::Mat difference;
  cv::absdiff(a, b, difference);
  cv::Mat moved = difference > test.difference;
  if (!where.empty()) moved &= where;
  erode_rect_binary_8UC1(moved, 255, test.window);
  return moved;
}

}  // namespace

cv::Mat globally_aligned_bin4(const cv::Mat& frame, const cv::Mat& reference,
                              const cv::Mat& reference_bin4) {
  GLOBAL_ALIGN_PARA params;
  load_global_align_params(params);
  const cv::Mat homography = estimate_global_homography(params, frame, reference, reference_bin4);
  if (homography.empty()) return binning_by4_8UC1_neon(frame);
  cv::Mat warped(frame.size(), CV_8UC1);
  remap_Y_neon(frame, warped, global_flow(homography, frame.size()));
  return binning_by4_8UC1_neon(warped);
}

bool highlights_moved(const cv::Mat& frame, const cv::Mat& reference) {
  constexpr int kHighlight = 245;
  constexpr int kMaxMovedPixels = 25;
  const cv::Mat small = binning_by4_8UC1_neon(reference);
  const cv::Mat moved = moved_pixels(globally_aligned_bin4(frame, reference, small), small,
                                     {.difference = 25, .window = 7}, small > kHighlight);
  return cv::countNonZero(moved) > kMaxMovedPixels;
}

// Tone matched, the two exposures agree to within a few levels where nothing moved. A thing that
// moved shows by how far it differs from what it covers, and many differ by only a few tens of
// levels: a face before a painted wall, leaves before leaves.
float global_motion_weight(const cv::Mat& darker, const cv::Mat& brighter) {
  constexpr int kMovedDifference = 30;  // grey levels
  const cv::Mat target = binning_by4_8UC1_neon(brighter);
  cv::Mat matched = globally_aligned_bin4(darker, brighter, target);
  cv::Mat curve;
  get_curve(target, matched, curve, /*brighten=*/true);
  cv::LUT(matched, curve, matched);
  const int window = FrameScale(brighter.size()).odd(11);
  return max_connected_region_sum(
      moved_pixels(matched, target, {.difference = kMovedDifference, .window = window}));
}

float local_motion_weight(const cv::Mat& globally_aligned_bin4,
                          const cv::Mat& locally_aligned_bin4) {
  const int window = FrameScale(locally_aligned_bin4.size() * 4).odd(9);
  return max_connected_region_sum(moved_pixels(globally_aligned_bin4, locally_aligned_bin4,
                                               {.difference = 15, .window = window}));
}

}  // namespace qohdr
