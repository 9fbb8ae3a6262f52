#include "capture/scene_motion.h"

#include <opencv2/imgproc.hpp>

#include "align/flow/homography_flow.h"
#include "align/global/global_homography.h"
#include "align/warp/yuv_remap.h"
#include "capture/mask_regions.h"
#include "image/brightness_curve.h"
#include "image/frame_scale.h"
#include "image/resized.h"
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

// Binned luma of a larger frame, shrunk to as many pixels across it as the binned luma of a frame
// of 2048 x 1536 has, so that a thing that covers as much of any frame fills as many pixels and
// shows in as much detail. At full size, the binned pixels of a 12 MP frame resolve a thing's grain
// and stripes, some of which differ from what they cover by only a few levels, and the erosion
// would leave fewer of its squares whole than at 2 MP: the same scene would count as still at one
// size and as moved at the other.
cv::Mat at_set_scale(const cv::Mat& binned) {
  const cv::Size size = FrameScale(binned.size() * 4).shrunk(binned.size());
  return size == binned.size() ? binned : resized(binned, size, cv::INTER_AREA);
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
  constexpr MotionTest kHighlightMotion = {.difference = 25, .window = 7};
  constexpr int kMaxMovedPixels = 25;
  const cv::Mat small = binning_by4_8UC1_neon(reference);
  const cv::Mat moved = moved_pixels(globally_aligned_bin4(frame, reference, small), small,
                                     kHighlightMotion, small > kHighlight);
  return cv::countNonZero(moved) > kMaxMovedPixels;
}

// Tone matched, the two exposures agree to within a few levels where nothing moved. A thing that
// moved shows by how far it differs from what it covers, and many differ by only a few tens of
// levels: a face before a painted wall, leaves before leaves.
float global_motion_weight(const cv::Mat& darker, const cv::Mat& brighter) {
  constexpr MotionTest kToneMatchedMotion = {.difference = 30, .window = 11};
  const cv::Mat target = binning_by4_8UC1_neon(brighter);
  cv::Mat matched = globally_aligned_bin4(darker, brighter, target);
  cv::Mat curve;
  get_curve(target, matched, curve, /*brighten=*/true);
  cv::LUT(matched, curve, matched);
  return max_connected_region_sum(
      moved_pixels(at_set_scale(matched), at_set_scale(target), kToneMatchedMotion));
}

// Both views come from the same frame, so they differ only where the two alignments do.
float local_motion_weight(const cv::Mat& globally_aligned_bin4,
                          const cv::Mat& locally_aligned_bin4) {
  constexpr MotionTest kAlignmentMotion = {.difference = 15, .window = 9};
  return max_connected_region_sum(moved_pixels(
      at_set_scale(globally_aligned_bin4), at_set_scale(locally_aligned_bin4), kAlignmentMotion));
}

}  // namespace qohdr
