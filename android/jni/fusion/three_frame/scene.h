// What the main pipeline finds out about the capture before it fuses anything.
#pragma once

#include "fusion/curves/merge_tuning.h"
#include "fusion/stages/chroma_merge.h"
#include "fusion/stages/lift.h"
#include "fusion/stages/merge_state.h"
#include "fusion/stages/weight_curves.h"
#include "fusion/statistics/exposure_statistics.h"

namespace qohdr::three_frame {

// The frames, darkest first. The reference is the middle one on a rear camera and the last on a
// front one, whose statistics are taken from the middle one all the same.
inline constexpr int kDark = 0;
inline constexpr int kMiddle = 1;
inline constexpr int kBright = 2;

// Areas are shares of the image.
struct Scene : ExposureStatistics {
  using ExposureStatistics::ExposureStatistics;

  float evm_expo_area = 0;  // clipped even in the dark frame
  float evm = 0;            // from the dark frame to the reference, in sixths of a stop
  WideTuning tuning;

  // From analyse_clipping().
  float max_blue_area = 1;         // the largest patch of sky blue
  float extra_frame_gain = 1;      // makes `mul_new_ev` from the dark frame
  float face_exposured_ratio = 0;  // the share of the faces that is too bright in the reference
  float chroma_follow = 1 - kSaturationAdj;  // how the frames' chroma scales with their luma
};

Scene measure_reference_exposure(const MergeState& state);

// For a rear camera: the sky, the light sources, the extra frame's gain, the over-exposed faces and
// how the frames' chroma follows their luma. Also takes grey highlights out of ev0_expo_area.
void analyse_clipping(const MergeState& state, Scene& scene);

// The built-in curves, adapted to the scene or replaced by the tuning file's.
WeightCurves build_weight_curves(const MergeState& state, const Scene& scene);

// What the last frame is to be brightened by.
Lift plan_last_frame_lift(const MergeState& state);

// Whether the scene has so little contrast that the reference should have a second say. The answer
// also goes into the debug record.
bool decide_second_phase(const MergeState& state, const Scene& scene);

}  // namespace qohdr::three_frame
