#include "align/global_ghost.h"

#include <qohdr/qohdr.h>

#include "image/frame_scale.h"
#include "neon/morphology.h"
#include "support/log.h"

namespace qohdr {

int measure_global_ghost(const cv::Mat& reference, const cv::Mat& dark, const cv::Mat& curve,
                         int camera_id) {
  constexpr int kHighlight = 242;
  constexpr int kMaxStillDifference = 25;  // grey levels
  // Binned pixels of a frame of 2048 x 1536: a ghost must hold a whole square of the smallest size
  // to count, and none counts near the border. Both cover the same share of a larger frame, so
  // that a 12 MP capture and a 2 MP one of the same scene find the same ghost, or none.
  const FrameScale scale(reference.size() * 4);
  const int margin = scale.length(50);
  const int smallest_ghost = scale.odd(camera_id == REAR_EXTRA_WIDE ? 7 : 9);

  cv::Mat difference;
  cv::LUT(dark, curve, difference);
  cv::absdiff(reference, difference, difference);
  cv::Mat ghost_mask = (difference > kMaxStillDifference) & (reference > kHighlight);
  erode_rect_binary_8UC1(ghost_mask, 255, smallest_ghost);

  const cv::Rect counted(margin, margin, dark.cols - 2 * margin, dark.rows - 2 * margin);
  const int pixels = counted.empty() ? 0 : cv::countNonZero(ghost_mask(counted));
  HDR_LOGD("Global ghost %d", pixels);
  return 255 * pixels;
}

}  // namespace qohdr
