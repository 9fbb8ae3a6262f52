#include "deghost/dark_repaint.h"

#include "deghost/channels.h"
#include "deghost/map_filters.h"
#include "deghost/repair.h"
#include "deghost/tone_curves.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {

cv::Mat repaint_moved_dark_frame(const Burst& burst, const cv::Mat& mask) {
  constexpr int kFullRepair = 128;  // the weight at which a repair takes the replacement wholly
  constexpr int kLeastMoved = 3;    // binned pixels, the side of a square that fits into it
  const cv::Mat& dark = burst.binned[0].bgr;
  const cv::Mat& reference = burst.binned[1].bgr;
  QO_ASSERT(mask.size() == reference.size());
  cv::Mat moved = mask < kMarked / 2;
  // Lone binned pixels are the grain of a texture that the mask could not follow, not a thing
  // that moved; they are left, and a still scene costs no repaint.
  erode_square(moved, kLeastMoved);
  dilate_square(moved, kLeastMoved);
  const int count = cv::countNonZero(moved);
  HDR_LOGD("dark frame repainted: %d binned pixels", count);
  if (count == 0) return mask;

  const GpuFrame prediction = retoned(burst.frames[1], darkening_curves(dark, reference));
  blend_into(burst.frames[0], prediction, moved / kMarked * kFullRepair);
  return cv::max(mask, moved);
}

}  // namespace qohdr
