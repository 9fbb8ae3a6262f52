// What the drivers share that collapse in two passes and remember their decisions for the face
// lock: the first pass works on the exposures' blend, the second on its blend with the reference.
// scene_settings(), second_pass_excess(), measure_targets() and apply_tones() serve only the Q8
// and second flash drivers, which no capture calls and their tests run.
#pragma once

#include <opencv2/core.hpp>

#include "fusion/collapse/first_pass_settings.h"
#include "fusion/collapse/tone_match.h"

namespace qohdr {

// What the steps of one call share.
struct Pass {
  bool is_second;
  const cv::Mat& face;
  Face_relate_para& face_para;
  const ExposureStatistics& statistics;
  exif_needed_info& debug_info;  // where the tone lines are noted

  bool follows_face() const { return is_second && face_para.face_area > 0; }

  // The stronger second phase has already given the face its brightness.
  bool has_settled_face() const { return follows_face() && face_para.is_fusion_phase2; }
};

// ---- Range. ----

// The finest level that a range line is fitted on; the finer ones only follow.
inline constexpr int kFinestFitted = 2;

// Where the second pass fits the range by a line too, it stops at this level.
inline constexpr int kFinestRefitted = 4;

// The settings for a driver that does not ask whether the face is over-exposed.
FirstPassSettings scene_settings(const Pass& pass);

// The excess that counts on the second pass's `step`-th fitted level; the face lock holds it.
RangeExcess second_pass_excess(RangeExcess measured, int step, Face_relate_para& face_para);

// ---- Tones. ----

// The anchors, and the flattest that the lines up to them may be.
struct ToneTargets : ToneAnchors {
  float mid_floor = 1;
  float bright_floor = 1;
  float ev_m10_bright = 0;  // the highlights' mean in the darker exposure `ev_m10`
};

// The dark and the bright anchor.
ToneTargets measure_extremes(const ToneImages& images, const cv::Mat& ev_m10);

// The middle anchor: the face if `by_face`. Below a face that the fusion has made brighter than the
// reference's, the line may be flatter.
void measure_middle(const Pass& pass, const ToneImages& images, bool by_face, ToneTargets& targets);

// Both. In a scene that clips little, the highlights aim between the reference's and those of
// `ev_m10`, at no more than `bright_cap`.
ToneTargets measure_targets(const Pass& pass, const ToneImages& images, const cv::Mat& ev_m10,
                            bool by_face, float bright_cap);

// Whether the reference's shadows are too deep to be followed; the face lock holds the answer.
bool latch_dark_override(const Pass& pass, RegionMeans dark);

// Asks that the shadows and mid-tones stay as the fusion has left them.
void keep_fused_shadows(ToneAnchors& anchors);

// fit_tone_lines() through the targets.
PiecewiseLine fit_targets(const Pass& pass, const ToneTargets& targets, bool& use_PWL);

// Applies the curve, or without `use_PWL` a plain gain, and notes both in the debug record.
void apply_tones(const Pass& pass, ClImage& level, const ToneImages& images,
                 const PiecewiseLine& curve, bool use_PWL);

// Lines 1 and 2 to the log; all three to standard output.
void log_tone_lines(const PiecewiseLine& curve, bool use_PWL);
void print_tone_lines(const PiecewiseLine& curve, bool use_PWL);

}  // namespace qohdr
