#include "align/global_ghost.h"

#include <qohdr/qohdr.h>

#include "neon/morphology.h"
#include "support/log.h"

namespace qohdr {

int measure_global_ghost(const cv::Mat& reference, const cv::Mat& dark, const cv::Mat& curve,
                         int camera_id) {
  constexpr int kHighlight = 242;
  constexpr int kMaxStillDifference = 25;  // grey levels
  constexpr int kMargin = 50;              // binned pixels
  const int smallest_ghost = camera_id == REAR_EXTRA_WIDE ? 7 : 9;

  cv::Mat difference;
  cv::LUT(dark, curve, difference);
  cv::absdiff(reference, difference, difference);
  cv::Mat ghost_mask = (difference > kMaxStillDifference) & (reference > kHighlight);
  erode_rect_binary_8UC1(ghost_mask, 255, smallest_ghost);

  const cv::Rect counted(kMargin, kMargin, dark.cols - 2 * kMargin, dark.rows - 2 * kMargin);
  const int pixels = counted.empty() ? 0 : cv::countNonZero(ghost_mask(counted));
  HDR_LOGD("Global ghost %d", pixels);
  return 255 * pixels;
}

}  // namespace qohdr
