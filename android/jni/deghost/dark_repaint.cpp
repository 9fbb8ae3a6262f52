#include "deghost/dark_repaint.h"

#include "deghost/channels.h"
#include "deghost/map_filters.h"
#include "deghost/repair.h"
#include "deghost/tone_curves.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {
namespace {

// The mask takes a moved thing's outline for still where the outline is not darker than the
// reference in every channel, and a dark outline would stay where the thing was. So things of some
// size reach one binned pixel beyond the mask's edge; the grain of a texture does not.
cv::Mat with_outlines(const cv::Mat& moved) {
  constexpr int kLeastThing = 5;  // binned pixels, the side of a square that fits into a thing
  cv::Mat things = moved.clone();
  erode_square(things, kLeastThing);
  dilate_square(things, kLeastThing + 2);
  return moved | things;
}

}  // namespace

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
  moved = with_outlines(moved);
  const int count = cv::countNonZero(moved);
  HDR_LOGD("dark frame repainted: %d binned pixels", count);
  if (count == 0) return mask;

  const GpuFrame prediction = retoned(burst.frames[1], darkening_curves(dark, reference));
  blend_into(burst.frames[0], prediction, moved / kMarked * kFullRepair);
  return cv::max(mask, moved);
}

}  // namespace qohdr
