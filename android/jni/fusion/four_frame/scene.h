// What the four-frame pipeline finds out about the capture, and what it does to the frames, before
// it fuses them. Its decisions pass through the face lock.
#pragma once

#include <vector>

#include "fusion/curves/curve_table.h"
#include "fusion/stages/merge_state.h"
#include "fusion/statistics/exposure_statistics.h"
#include "fusion/statistics/face_lock.h"

namespace qohdr::four_frame {

// The frames, as the pipeline takes them.
inline constexpr int kM18 = 0;  // the darkest
inline constexpr int kM10 = 1;
inline constexpr int kReference = 2;
inline constexpr int kBright = 3;

// Areas are shares of the image.
struct Scene : ExposureStatistics {
  using ExposureStatistics::ExposureStatistics;

  // Whether the dark frames lie close enough to the reference to stand in for its highlights.
  bool has_small_ev_step() const { return ev1x < 17; }

  float evm_10 = 0;  // clipped in the second frame
  float evm_18 = 0;  // clipped in the darkest
  float m10_b = 0;   // the two frames' levels in the darkest one's brightest pixels
  float m18_b = 0;
  float ev0_face_mean = 0;
  int ev0_P2 = 0;  // the level of the reference's darkest 2 %

  // From brighten_before_fusion().
  float evm_expo_diff = 0;       // what only the darkest frame recovers
  bool m10_top_dark = false;     // the darkest frame has nothing to add, and is left out
  bool wide_ev0_curve = false;   // the reference is trusted over most of its range
  bool bell_end_curves = false;  // the outer frames are weighed like the inner ones
  SharedImage m18_half;  // the darkest frame at half size as it was, if it has been brightened
};

Scene measure_reference_exposure(const MergeState& state, Face_relate_para& face_para);

// Brightens one of the dark frames and the bright one, in place, and completes the scene.
void brighten_before_fusion(MergeState& state, Scene& scene, Face_relate_para& face_para);

// The luma weight curves of the four frames.
std::vector<CurveTable> build_weight_curves(const Scene& scene);

}  // namespace qohdr::four_frame
