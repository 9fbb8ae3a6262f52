/*
 * Judges pixel by pixel whether the frames of a bracket show the same content. The rough ghost
 * mask needs only the order of brightness, while the agreement masks first bring one frame to the
 * other's tones and then compare channels, with exceptions where the reference is clipped. Median,
 * dilation and erosion then settle what a speck or an edge counts for. The last function sorts a
 * finished mask by the reference's exposure.
 */
#include "deghost/motion_masks.h"

#include <opencv2/imgproc.hpp>

#include "deghost/channels.h"
#include "deghost/map_filters.h"
#include "deghost/tone_curves.h"
#include "image/color_curves.h"
#include "neon/morphology.h"
#include "support/check.h"

namespace qohdr {
namespace {

// 255 where some channel of `darker` exceeds that of `brighter` by more than the tolerance.
cv::Mat order_violations(const cv::Mat& darker, const cv::Mat& brighter, int tolerance) {
  // Unsigned subtraction saturates at 0, so only an excess of the darker frame is left: 150
  // against 120 gives 30, 120 against 150 gives 0.
  return channel_max(darker - brighter) > tolerance;
}

// Blue or green when it alone is the brightest channel, otherwise red.
int dominant_channel(const cv::Vec3b& pixel) {
  if (pixel[0] > pixel[1] && pixel[0] > pixel[2]) return 0;
  return pixel[1] > pixel[0] && pixel[1] > pixel[2] ? 1 : 2;
}

cv::Mat largest_channel_mask(const cv::Mat& ev0, const cv::Mat& ev_10, int thre,
                             int median_window) {
  constexpr int kSaturatedLevel = 250;
  check_bgr_pair(ev0, ev_10);
  cv::Mat channel_differences;
  cv::absdiff(ev0, match_to_reference(ev_10, ev0), channel_differences);
  cv::Mat difference = map_pixels(
      [](const cv::Vec3b& ref, const cv::Vec3b& diff) -> int {
        // A clipped channel says nothing about the scene, so one channel that agrees is enough
        // there: for a reference of (252, 180, 90) and differences of (40, 25, 6), the result is
        // 6.
        return max_channel(ref) > kSaturatedLevel ? min_channel(diff) : diff[dominant_channel(ref)];
      },
      ev0, channel_differences);
  cv::medianBlur(difference, difference, median_window);
  // Taken before the dilation below overwrites `difference`, since this is the test of the pixel's
  // own value.
  const cv::Mat still = difference < thre;

  dilate_square(difference, 5);
  // After the dilation the test covers the 5 x 5 square around the pixel. A saturated reference
  // waives this test alone; the pixel's own difference must still be below `thre`.
  const cv::Mat still_around = (difference < thre) | (channel_max(ev0) > kSaturatedLevel);
  return still & still_around;
}

// Whether the dark frame strays from its prediction. Being too bright does not count in a clipped
// channel of the reference, nor in any channel once two are clipped. Being too dark counts in the
// dark frame's brightest channel and in every channel that the reference does not clip: a thing
// that moved over a light, unclipped background shows as a channel far under the prediction, which
// is often not the dark frame's brightest.
bool strays(const cv::Vec3b& ref, const cv::Vec3b& dark, const cv::Vec3b& predicted, int thr) {
  // With `thr` 20, a reference of (250, 250, 120), a dark pixel of (90, 100, 30) and a prediction
  // of (110, 115, 60), the brightest channel passes, as 100 is not below 95, but the unclipped
  // third one strays, as 30 is below 40.
  const int brightest = largest_channel(dark);
  if (dark[brightest] < predicted[brightest] - thr) return true;
  int clipped_channels = 0;
  bool too_bright = false;
  for (int c = 0; c < 3; ++c) {
    if (ref[c] >= kUnpredictiveLevel) {
      ++clipped_channels;
    } else if (dark[c] < predicted[c] - thr) {
      return true;
    } else if (dark[c] > predicted[c] + thr) {
      too_bright = true;
    }
  }
  // Decided only after the loop, because a later channel may be the second clipped one and so
  // cancel an excess found earlier.
  return too_bright && clipped_channels < 2;
}

}  // namespace

cv::Mat get_rough_ghost(const cv::Mat& input_ev_10, const cv::Mat& input_ev0,
                        const cv::Mat& input_ev6) {
  constexpr int kBorder = 5;
  constexpr int kTolerance = 20;
  QO_ASSERT(input_ev_10.type() == CV_8UC3);
  QO_ASSERT(input_ev0.type() == CV_8UC3);
  QO_ASSERT(input_ev6.type() == CV_8UC3);
  QO_ASSERT(input_ev_10.size() == input_ev0.size());
  QO_ASSERT(input_ev6.size() == input_ev0.size());
  cv::Mat mask = cv::Mat::zeros(input_ev0.size(), CV_8UC1);
  const cv::Rect inner(kBorder, kBorder, mask.cols - 2 * kBorder, mask.rows - 2 * kBorder);
  // A side of 10 pixels or fewer is all border, so the mask comes back all 0.
  if (inner.empty()) return mask;
  // `mask(inner)` is a view of the right size and type, so the result is written straight into
  // `mask` and the border keeps its 0.
  cv::bitwise_or(order_violations(input_ev_10(inner), input_ev0(inner), kTolerance),
                 order_violations(input_ev0(inner), input_ev6(inner), kTolerance), mask(inner));
  return mask;
}

cv::Mat get_oe_map(const cv::Mat& src) {
  QO_ASSERT(src.type() == CV_8UC3);
  return ~near_white(src);
}

cv::Mat get_mask_largest_channel_8UC3_ev_10(const cv::Mat& ev0, const cv::Mat& ev_10, int thre) {
  return largest_channel_mask(ev0, ev_10, thre, 5);
}

cv::Mat get_mask_largest_channel_8UC3(const cv::Mat& ev0, const cv::Mat& ev_10, int thre) {
  return largest_channel_mask(ev0, ev_10, thre, 3);
}

cv::Mat get_mask_DXO_7ev(const cv::Mat& ev0, const cv::Mat& ev_10) {
  constexpr int kMotionDifference = 30;
  constexpr int kHighlightLevel = 240;
  check_bgr_pair(ev0, ev_10);
  const cv::Mat difference = max_channel_difference(ev0, match_to_reference(ev_10, ev0));
  return (difference < kMotionDifference) | (channel_max(ev0) > kHighlightLevel);
}

cv::Mat get_mask(const cv::Mat& ev0, const cv::Mat& ev_10, int thre) {
  check_bgr_pair(ev0, ev_10);
  const cv::Mat predicted = apply_curve_3(ev0, fit_curves(ev_10, ev0, ToneShift::kDarken));
  const auto channels_below = [thre](const cv::Vec3b& a, const cv::Vec3b& b) {
    // Counts from 0 to 3 channels in which `a` lies more than `thre` below `b`. Swapping the
    // arguments below turns the count from too dark to too bright.
    return (a[0] < b[0] - thre) + (a[1] < b[1] - thre) + (a[2] < b[2] - thre);
  };
  const cv::Mat too_dark = map_pixels(channels_below, ev_10, predicted);
  const cv::Mat too_bright = map_pixels(channels_below, predicted, ev_10);

  cv::Mat clipped = channel_max(ev0) >= kUnpredictiveLevel;
  dilate_rect_binary_8UC1(clipped, kMarked, 5);
  // One channel too dark and another too bright make 2, which is motion unless the clipped area,
  // widened by two pixels, covers the pixel. There an excess is ignored, and only all three
  // channels too dark count.
  return (clipped & (too_dark <= 2)) | (too_dark + too_bright <= 1);
}

cv::Mat get_mask_ll(const cv::Mat& ev0, const cv::Mat& ev_10, int thr) {
  constexpr int kOrderTolerance = 10;
  check_bgr_pair(ev0, ev_10);
  ToneCurves curves = fit_curves(ev_10, ev0, ToneShift::kDarken);
  fix_dark_curve_3(curves, kDarkCurveFixLevel);
  const cv::Mat strayed =
      mark_pixels([thr](const auto&... pixels) { return strays(pixels..., thr); }, ev0, ev_10,
                  apply_curve_3(ev0, curves));

  cv::Mat mask = ~(strayed | order_violations(ev_10, ev0, kOrderTolerance));
  // The mask is 255 where still, so the dilation removes moved spots narrower than 3 pixels. The
  // larger erosion restores the others and adds a pixel on each side: a spot 3 wide shrinks to 1,
  // then grows to 5. The blur comes last, and leaves values between 0 and 255 along the edges.
  dilate_rect_binary_8UC1(mask, kMarked, 3);
  erode_rect_binary_8UC1(mask, kMarked, 5);
  box_mean(mask, 3);
  return mask;
}

void split_darkmask(cv::Mat& oe_darkmask, cv::Mat& noe_darkmask, const cv::Mat& darkmask,
                    const cv::Mat& ref_bgr) {
  constexpr int kOverExposedLevel = 239;
  // A masked copyTo() reallocates and clears a destination of another size or type, which would
  // lose the values that the outputs are to keep.
  QO_ASSERT(darkmask.size() == ref_bgr.size() && oe_darkmask.size() == ref_bgr.size() &&
            noe_darkmask.size() == ref_bgr.size());
  QO_ASSERT(darkmask.type() == CV_8UC1 && oe_darkmask.type() == CV_8UC1 &&
            noe_darkmask.type() == CV_8UC1);
  QO_ASSERT(ref_bgr.type() == CV_8UC3);
  const cv::Mat over_exposed = channel_min(ref_bgr) > kOverExposedLevel;
  darkmask.copyTo(oe_darkmask, over_exposed);
  darkmask.copyTo(noe_darkmask, ~over_exposed);
}

}  // namespace qohdr
