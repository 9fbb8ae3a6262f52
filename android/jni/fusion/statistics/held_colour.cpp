#include "fusion/statistics/held_colour.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "image/smooth_ramp.h"
#include "support/log.h"

namespace qohdr {
namespace {

// A pixel of a strong colour that the reference clips below white and the middle frame holds.
struct HeldColour {
  float fused;           // the fused level
  float peak_over_luma;  // the middle frame's brightest channel over its luma
};

// The pixels of `measured` at which the reference clips in its brightest channel while its luma
// stays below white, and the middle frame holds that channel at a level above its noise.
std::vector<HeldColour> colours_held_below_white(const HeldColourFrames& frames,
                                                 const cv::Mat& measured, const cv::Mat& fused8) {
  constexpr int kClipped = 250;  // levels of a frame's brightest channel
  constexpr int kHeldBelow = 240;
  constexpr int kNearlyWhite = 254;  // of the reference's luma
  constexpr int kLeastLevel = 16;    // of the middle frame's luma, below which its colour is noise
  const HeldColourFrames::Frame &reference = frames.reference, &middle = frames.middle;
  const cv::Mat_<uchar> held = (reference.peak >= kClipped) & (reference.luma < kNearlyWhite) &
                               (middle.peak < kHeldBelow) & (middle.luma >= kLeastLevel) &
                               (measured != 0);
  std::vector<HeldColour> colours;
  for (int r = 0; r < held.rows; ++r) {
    for (int c = 0; c < held.cols; ++c) {
      if (held(r, c)) {
        colours.push_back(
            {static_cast<float>(fused8.at<uchar>(r, c)),
             static_cast<float>(middle.peak(r, c)) / static_cast<float>(middle.luma(r, c))});
      }
    }
  }
  return colours;
}

}  // namespace

HeldColourFrames::HeldColourFrames(const FrameThumbnail& reference_frame,
                                   const FrameThumbnail& middle_frame)
    : reference{reference_frame.luma,
                brightest_channel(reference_frame.luma, reference_frame.chroma)},
      middle{middle_frame.luma, brightest_channel(middle_frame.luma, middle_frame.chroma)} {}

float lift_kept_for_held_colour(const HeldColourFrames& frames, const cv::Mat& measured,
                                const cv::Mat& fused8,
                                const std::function<float(float level, float share)>& lifted) {
  constexpr float kFewHeld = 0.2f;  // shares of the measured pixels
  constexpr float kManyHeld = 0.5f;
  constexpr float kHeldPeak = 240;  // levels of the result's brightest channel
  constexpr float kMostClipped = 0.1f;
  constexpr int kSteps = 12;
  const int counted = cv::countNonZero(measured);
  if (counted == 0) return 1;
  const std::vector<HeldColour> colours = colours_held_below_white(frames, measured, fused8);
  const float held_share = static_cast<float>(colours.size()) / static_cast<float>(counted);
  const float weight = smooth_ramp(kFewHeld, kManyHeld, held_share);
  if (weight == 0) return 1;
  const auto clipped_share = [&](float share) {
    const auto clips = std::ranges::count_if(colours, [&](const HeldColour& colour) {
      return lifted(colour.fused, share) * colour.peak_over_luma > kHeldPeak;
    });
    return static_cast<float>(clips) / static_cast<float>(colours.size());
  };
  const float clipped_kept = clipped_share(1);
  HDR_LOGD("colour held: share %f clipped %f unlifted %f", held_share, clipped_kept,
           clipped_share(0));
  if (clipped_kept <= kMostClipped) return 1;
  // The clipped share rises with the share of the lift kept: the largest share that keeps it is
  // found by halving.
  float low = 0, high = 1;
  for (int i = 0; i < kSteps; ++i) {
    const float share = (low + high) / 2;
    (clipped_share(share) <= kMostClipped ? low : high) = share;
  }
  return std::lerp(1.0f, low, weight);
}

}  // namespace qohdr
