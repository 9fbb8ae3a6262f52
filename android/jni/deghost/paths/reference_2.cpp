#include <array>
#include <opencv2/imgproc.hpp>
#include <optional>

#include "deghost/channels.h"
#include "deghost/dark_mask.h"
#include "deghost/dark_repaint.h"
#include "deghost/map_filters.h"
#include "deghost/paths/paths.h"
#include "deghost/repair.h"
#include "deghost/thin_runs.h"
#include "deghost/tone_curves.h"
#include "image/color_curves.h"
#include "support/check.h"
#include "support/log.h"
#include "support/thread_pool.h"

namespace qohdr {
namespace {

constexpr int kReference = 2;

cv::Mat dark_region_weight(const cv::Mat& ref_bgr) {
  constexpr int kDarkLevel = 120;
  constexpr int kBrightLevel = 150;
  cv::Mat weight = look_up(channel_max(ref_bgr), exposure_table(kDarkLevel, kBrightLevel));
  erode_square(weight, 3);
  return weight;
}

// A sliver that the alignment cut from a thing that moved, a few pixels wide and dark where the
// reference is white. The grain of so thin a run is no measure, and the window's mean averages it
// down to what the curve misses near the white: it stayed in the picture as a grey ribbon along the
// thing's rim. A frame in register shows nothing so far below the reference's white, and a run of
// some length is no speck. 255 over such runs, a little widened, else 0. `matched` is the darker
// frame as match_to_aligned_reference() matches it to the reference.
cv::Mat dark_slivers_in_white(const cv::Mat& matched, const BinnedFrame& reference) {
  constexpr int kWhite = 240;    // the reference's darkest channel, from this level
  constexpr int kFarBelow = 60;  // grey levels below the reference in every channel
  constexpr int kLeastRun = 16;  // binned pixels
  constexpr int kWidened = 3;    // binned pixels, the side of the square
  cv::Mat below;
  cv::subtract(reference.bgr, matched, below);
  cv::Mat slivers = (channel_min(below) > kFarBelow) & (channel_min(reference.bgr) >= kWhite);
  if (paint_long_runs(slivers, kLeastRun, 255)) dilate_square(slivers, kWidened);
  return slivers;
}

// The normal capture's dark mask compares the grain of each small neighbourhood, and a darker
// frame's grain differs from the reference's wherever its texture is a fraction of a pixel off, as
// in a sunlit sea taken by hand, or magnified by the curve: compared with the reference alone, much
// of a still frame would pass for moved, and be repainted flatter than it was. A thing that moved
// changes the mean of the neighbourhood too, and a darker frame counts as moved only where that
// changed. `matched` is the darker frame as match_to_aligned_reference() matches it to the
// reference.
cv::Mat changed_in_the_mean(const cv::Mat& matched, const BinnedFrame& reference) {
  constexpr int kWindow = 7;       // binned pixels, the side of the square that is averaged
  constexpr int kDifference = 36;  // grey levels in some channel, in the reference's tones
  // Near the reference's white the curve misses where that white begins, and a sky or a sea that
  // the darker frames grade shows a little darker than the reference there.
  constexpr int kBright = 230;            // from this level of the mean, in some channel
  constexpr int kDifferenceInWhite = 64;  // grey levels in some channel
  constexpr int kReach = 9;  // binned pixels: the mean's change reaches the thing's outline
  cv::Mat around_matched, around_reference;
  cv::blur(matched, around_matched, {kWindow, kWindow});
  cv::blur(reference.bgr, around_reference, {kWindow, kWindow});
  const cv::Mat difference = max_channel_difference(around_matched, around_reference);
  const cv::Mat bright = channel_max(around_reference) >= kBright;
  cv::Mat changed = ((difference > kDifference) & ~bright) | (difference > kDifferenceInWhite);
  dilate_square(changed, kReach);
  return changed;
}

// The masks of frames 0 and 1 against the reference: 0 where the frame moved, 255 where it is
// still. Each frame is matched to the reference once, for its dark mask, the change of its mean,
// its slivers and its contradictions of the highlight, which are found side by side; so are the
// two frames.
std::array<cv::Mat, kReference> moved_masks(const Burst& burst) {
  const BinnedFrame& reference = burst.binned[kReference];
  std::array<cv::Mat, kReference> masks;
  run_side_by_side(kReference, [&](int i) {
    const BinnedFrame& frame = burst.binned[i];
    const cv::Mat matched = match_to_aligned_reference(frame.bgr, reference.bgr);
    // Its dark mask, where it is still, its slivers, and where it contradicts the highlight.
    std::array<cv::Mat, 4> parts;
    run_side_by_side(4, [&](int k) {
      if (k == 0) {
        parts[k] = dark_mask_against(frame, matched, reference);
      } else if (k == 1) {
        parts[k] = ~changed_in_the_mean(matched, reference);
      } else if (k == 2) {
        parts[k] = dark_slivers_in_white(matched, reference);
      } else {
        parts[k] = contradicts_the_highlight(matched, reference.bgr);
      }
    });
    // A sliver, and a contradiction of the highlight, count as moved whatever the dark mask says.
    masks[i] = cv::max(parts[0], parts[1]);
    masks[i].setTo(0, parts[2] | parts[3]);
  });
  return masks;
}

// Whether `mask` marks any binned pixel as moved. A repaint whose mask marks none has nothing to
// do, and its frames need not be binned for it.
bool marks_moved(const cv::Mat& mask) { return cv::countNonZero(mask < kMarked / 2) > 0; }

// The re-toned reference stands in only where the reference is dark. Where it is bright or clipped,
// where the darker frames count most, a thing that moved would go into the fusion in two places.
// So each darker frame is judged against the reference, as the normal capture judges its dark
// frame, and repainted where it moved: from the other darker frame where that one is still, since
// it sees inside the reference's white too, and from the reference where both moved.
// `masks` are frames 0 and 1's moved masks.
void repaint_moved_darker_frames(const Burst& burst, const std::array<cv::Mat, kReference>& masks) {
  const auto& [first_mask, second_mask] = masks;
  const cv::Mat from_second = cv::max(first_mask, ~second_mask);
  const cv::Mat from_reference = cv::max(first_mask, second_mask);
  // The repaints read binned copies of their two frames. The fill left the reference as it was, and
  // its copy serves. Frames 0 and 1 are binned again after the fill: frame 1 once, since nothing
  // else paints it before its own repaint, and frame 0 again after its first repaint.
  const GpuFrames& frames = burst.frames;
  const BinnedFrame& reference = burst.binned[kReference];
  std::optional<BinnedFrame> second;
  const auto second_binned = [&] {
    if (!second) second = binned_by_4(frames[1]);
    return *second;
  };
  // Frame 0 first, from frame 1 as it was aligned.
  if (marks_moved(from_second)) {
    repaint_moved_dark_frame(
        Burst({frames[0], frames[1]}, {binned_by_4(frames[0]), second_binned()}), from_second);
  }
  // Then frame 0 from the reference where both moved, and frame 1 from it where it moved, side by
  // side: neither reads the frame that the other paints. Their lights as shot, which the fill and
  // the first repaint may have taken away where they moved, still tell what moved.
  const bool first_from_reference = marks_moved(from_reference);
  const bool second_from_reference = marks_moved(second_mask);
  const BinnedFrame second_filled = second_from_reference ? second_binned() : BinnedFrame{};
  run_side_by_side(2, [&](int k) {
    if (k == 0 && first_from_reference) {
      repaint_moved_dark_frame(
          Burst({frames[0], frames[kReference]}, {binned_by_4(frames[0]), reference}),
          from_reference, {.shot_darkest = channel_min(burst.binned[0].bgr)});
    }
    if (k == 1 && second_from_reference) {
      repaint_moved_dark_frame(Burst({frames[1], frames[kReference]}, {second_filled, reference}),
                               second_mask, {.shot_darkest = channel_min(burst.binned[1].bgr)});
    }
  });
}

}  // namespace

void fill_from_reference_2(const Burst& burst, CurveFix curve_fix) {
  QO_ASSERT(burst.count() > kReference);
  HDR_LOGD("Begin deghost in\n");
  const cv::Mat& ref_bgr = burst.binned[kReference].bgr;
  const cv::Mat weight = dark_region_weight(ref_bgr);
  // The masks read the binned copies from before the fill, and are found while the fill is made;
  // the two darker frames are filled side by side.
  std::array<cv::Mat, kReference> masks;
  {
    TaskGroup judging;
    judging.run([&burst, &masks] { masks = moved_masks(burst); });
    run_side_by_side(kReference, [&](int i) {
      ToneCurves curves;
      get_curve_3_front(burst.binned[i].bgr, ref_bgr, curves, false);
      if (curve_fix == CurveFix::kFlattenHighlights) fix_dark_curve_3(curves, kDarkCurveFixLevel);
      blend_into(burst.frames[i], retoned(burst.frames[kReference], curves), weight);
    });
    judging.wait(true);
  }
  repaint_moved_darker_frames(burst, masks);
  HDR_LOGD("Begin deghost out\n");
}

}  // namespace qohdr
