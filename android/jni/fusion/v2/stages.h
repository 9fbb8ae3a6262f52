// The stages of the V2 pipeline.
#pragma once

#include "fusion/curves/tone_lut.h"
#include "fusion/stages/merge_state.h"
#include "fusion/stages/weight_curves.h"
#include "fusion/statistics/exposure_statistics.h"
#include "fusion/statistics/held_colour.h"
#include "support/timer.h"

namespace qohdr::v2 {

// The frames, darkest first. The reference is the middle one on a rear camera and the last on a
// front one, whose faces are measured in the middle one all the same.
inline constexpr int kDark = 0;
inline constexpr int kMiddle = 1;
inline constexpr int kBright = 2;

// The level from which a frame's eighth-size luma reads nearly white. Each value there is the
// rounded mean of 16 pixels, and where the sensor's noise is in a burnt-out sky some of them fall a
// level or two short of white: the mean reads 254 about as often as 255.
inline constexpr int kNearlyWhite = 254;

// What the pipeline finds out about the capture before it fuses anything.
struct Scene : ExposureStatistics {
  using ExposureStatistics::ExposureStatistics;

  float lighten = 0;               // the last frame is blended with a gain of 1 + lighten
  float face_exposured_ratio = 0;  // the share of the faces that is too bright in the middle frame
  WeightCurves curves;

  FrameLuts luma_luts() const {
    return FrameLuts({curves.W_BRIGHT, curves.W_CENTRE, curves.W_DARK});
  }
};

Scene measure_scene(const MergeState& state);

// Both read the chroma back. The front camera's luma is half float, a rear camera's 8-bit.
SharedImage fuse_front(MergeState& state, const Scene& scene, MyTimer& timer);
SharedImage fuse_rear(MergeState& state, const Scene& scene, MyTimer& timer);

// Gives a rear camera's half-float `fused` luma, of any size, the reference's brightness.
// `dark_mask` is the dark frame's, at an eighth of its size.
void match_rear_brightness(const MergeState& state, const Scene& scene,
                           const SharedImage& dark_mask, ClImage& fused);

// Gives the front camera's half-float `fused` luma, at the frames' size, the reference's brightness
// in its mid-tones, holding the `colours` of the reference and the middle frame below white.
void match_front_brightness(const MergeState& state, const HeldColourFrames& colours,
                            ClImage& fused);

// Lifts the front camera's half-float `fused` luma, of the frames' size, where the middle frame
// holds a shadow that the fusion left darker than it, towards the middle frame's level, by the
// shadows' mean shortfall round each place, within seven tenths and the whole of what one rising
// curve over the fused levels lifts the pixel's level, and lowers nothing. Without a face the
// brightness match finds no mid-tones to take, and the fusion, which takes such a shadow's low
// frequencies from the darker frames, leaves it a third of the reference's and below the middle
// frame. The level held is the darker of the two frames' at each place, so a thing that moved
// between them does not call for more than the reference shows.
void keep_the_middle_frames_shadows(const MergeState& state, ClImage& fused);

// What both cameras log once their pyramid is blended.
void begin_collapse(MyTimer& timer);

}  // namespace qohdr::v2
