/*
 * Turns each pipeline's request into a call of merge_chroma. The entry points check the frame
 * count, line up chroma, luma and masks so that one index means one frame, and fill a ChromaMerge
 * that says which index is the reference and how strongly chroma follows luma. Front and flash
 * merges write to a separate `ret_uv`, while the rear ones write over the first frame's chroma,
 * which is also an input. Where a merge type is passed, it is only checked and does not alter the
 * result.
 */
#include "fusion/stages/chroma_merge.h"

#include <algorithm>
#include <cmath>

#include "gpu/ops/arithmetic.h"
#include "gpu/ops/convert.h"
#include "gpu/ops/frame_lists.h"
#include "gpu/ops/pyramid.h"
#include "support/check.h"
#include "support/log.h"
#include "support/tuning.h"

namespace qohdr {
namespace {

// The level of a frame's brightest channel from which it starts to count as clipped.
constexpr float kEarlyKnee = 205;
// The fixed knee of the merges that do not derive theirs from the highlight area.
constexpr float kUsualKnee = 215;
constexpr float kLateKnee = 225;

// The starting point for the merges without the rear tuning: chroma follows 0.7 of the change in
// luma. Only the address of `ev0` is kept, so the image must outlive the merge.
ChromaMerge usual_merge(int reference, const ClImage* ev0 = nullptr) {
  return {.knee = kUsualKnee, .follow = 1 - kSaturationAdj, .reference = reference, .ev0 = ev0};
}

// Where the reference clips a colour, a donor's colour stands in for the one that the reference
// would have shown at the fused level, and so follows the whole exposure between them: held back
// like the reference's own, a deep red that the front camera's brightest frame clips, a door or a
// parrot's wing, came out a pale pink at that frame's brightness. A brighter donor's pixels that
// the blur of a dark edge mixes with its clipped area count as clipped too.
ChromaMerge standing_in_merge(int reference, const ClImage* ev0) {
  ChromaMerge how = usual_merge(reference, ev0);
  how.donor_follow = 1;
  how.clips_beside_clipped = true;
  return how;
}

void check_merge_type(MergeType merge_type) {
  QO_ASSERT(merge_type == REAR_CAMERA || merge_type == SELFIE_PHASE2 ||
            merge_type == BOKEH_CAMERA || merge_type == REAR_CAMERA_PHASE2);
}

// Unlike check_merge_type, this refuses BOKEH_CAMERA.
void check_rear_merge_type(MergeType merge_type) {
  QO_ASSERT(merge_type == REAR_CAMERA || merge_type == SELFIE_PHASE2 ||
            merge_type == REAR_CAMERA_PHASE2);
}

// `highlight_area` is the share of the image that is sky or clipped.
ChromaMerge tuned_rear_merge(int reference, float highlight_area, float face_exposure_ratio,
                             float follow = 1 - kSaturationAdj) {
  // A boost of 0.5 leaves the saturation at 1, 0.8 raises it to 1.3, and anything at or below -0.5
  // ends at 0 instead of turning negative.
  constexpr float kNeutralBoost = 0.5f;
  constexpr float kLargeArea = 0.2f;
  constexpr float kPalingOfBrightFaces = 0.2f;
  const Tuning boosts = tuning_config()["algo_params"]["merge"]["wide"]["saturation_boost"];
  const float bright = boosts["bright_area_boost"].value_or(kNeutralBoost);
  const float middle = boosts["middle_area_boost"].value_or(kNeutralBoost);
  const float dark = boosts["dark_area_boost"].value_or(kNeutralBoost);
  HDR_LOGD("saturation_boost, %f, %f %f\n", bright, middle, dark);

  const auto saturation = [](float boost) { return std::max(1 + boost - kNeutralBoost, 0.0f); };
  const float paling = kPalingOfBrightFaces * std::clamp(face_exposure_ratio, 0.0f, 1.0f);
  // The knee slides from 225 with no highlights through 215 at an area of 0.1 to 205 from 0.2
  // upwards. Bright saturation loses up to a fifth: a face ratio of 0.5 multiplies it by 0.9, and
  // 1 by 0.8.
  return {
      .knee = std::lerp(kLateKnee, kEarlyKnee, std::clamp(highlight_area / kLargeArea, 0.0f, 1.0f)),
      .follow = follow,
      .reference = reference,
      .rolls_off = true,
      .weighs_lifted_noise = true,
      .dark_saturation = saturation(dark),
      .middle_saturation = saturation(middle),
      .bright_saturation = saturation(bright) * (1 - paling)};
}

}  // namespace

// The reference's index follows from the count, 1 of two frames or 2 of three, so the caller must
// put the reference last.
void ocl_uv_merge_adj(const ChromaSources& frames, const ClImage& lut, const ClImage& lut1,
                      const ClImage& cli_ev0, ClImage& ret_uv, const ClImage& src_y,
                      MergeType merge_type) {
  check_merge_type(merge_type);
  const int count = static_cast<int>(frames.uv.size());
  QO_ASSERT(count == 2 || count == 3);
  merge_chroma(frames, lut, count == 2 ? lut : lut1, src_y, standing_in_merge(count - 1, &cli_ev0),
               ret_uv);
}

void ocl_uv_merge_adj_flash(const ChromaSources& frames, int reference, const ClImage& lut,
                            const ClImage& lut1, const ClImage& cli_ev0, ClImage& ret_uv,
                            const ClImage& src_y, MergeType merge_type) {
  check_merge_type(merge_type);
  QO_ASSERT(frames.uv.size() == 3 && (reference == 1 || reference == 2));
  merge_chroma(frames, lut, lut1, src_y, usual_merge(reference, &cli_ev0), ret_uv);
}

void ocl_uv_merge_adj_front(const ChromaSources& frames, const ClImage& lut, const ClImage& lut1,
                            const ClImage& cli_ev0, ClImage& ret_uv, const ClImage& src_y,
                            MergeType merge_type, const ClImage& mask, int hdr_type,
                            float face_oe_ratio) {
  constexpr float kMostKept = 0.75f;
  QO_ASSERT(merge_type == REAR_CAMERA || merge_type == SELFIE_PHASE2);
  QO_ASSERT(frames.uv.size() == 3);
  // With `hdr_type` 0, a face ratio of 0 keeps 0.75, 0.4 keeps 0.45 and 1 keeps nothing. Other
  // capture types keep nothing whatever the ratio.
  const float keep = hdr_type == 0 ? kMostKept * (1 - std::clamp(face_oe_ratio, 0.0f, 1.0f)) : 0;
  ChromaMerge how = standing_in_merge(2, &cli_ev0);
  how.portrait = &mask;
  how.portrait_keep = keep;
  merge_chroma(frames, lut, lut1, src_y, how, ret_uv);
}

// Rebuilds the reference's luma as the fused luma plus `y_diff`, and lets it take the place of
// entry 1 in `y_resize`, the index that is then named as the reference.
void ocl_uv_merge_adj_ll(const ChromaSources& frames, const ClImage& lut, const ClImage& y_diff,
                         ClImage& ret_uv, const ClImage& src_y) {
  QO_ASSERT(frames.uv.size() == 3 && frames.y_resize.size() >= 3);
  // The sum is written in place, so it needs an image of its own: `src_y` is still read by the
  // merge below. If the sizes differ, one reduction has to bring `src_y` to the size of `y_diff`.
  ClImage reference = same_size(src_y, y_diff) ? src_y.clone() : ocl_reduced(src_y);
  ocl_add(reference, y_diff, reference);
  // The entry is replaced in a copy of the lists, which leaves the caller's list as it was.
  ChromaSources sources = frames;
  sources.y_resize[1] = std::make_shared<ClImage>(ocl_converted(reference, CV_8U));
  merge_chroma(sources, lut, lut, src_y, usual_merge(1), ret_uv);
}

void ocl_uv_merge_adj_rear(const ChromaSources& frames, const ClImage& lut, const ClImage& lut1,
                           const ClImage& src_y, MergeType merge_type, bool is_ZSL,
                           float max_blue_area, float face_exposure_ratio, float ev0_exposure_area,
                           float chroma_follow) {
  constexpr float kBrightFrameBesideZsl = 0.5f;
  check_rear_merge_type(merge_type);
  QO_ASSERT(frames.uv.size() == 3 && frames.uv[0] != nullptr);
  ChromaSources sources = frames;
  // Dropping the second of four lumas moves entries 2 and 3 to 1 and 2, where they match the three
  // chroma images again.
  if (sources.y_resize.size() == 4) sources.y_resize.erase(sources.y_resize.begin() + 1);
  // The two areas may overlap or add up to more than 1; the knee stops moving at 0.2, so a larger
  // sum does no harm.
  ChromaMerge how =
      tuned_rear_merge(1, max_blue_area + ev0_exposure_area, face_exposure_ratio, chroma_follow);
  if (is_ZSL) how.bright_frame_priority = kBrightFrameBesideZsl;
  merge_chroma(sources, lut, lut1, src_y, how, *frames.uv[0]);
}

void ocl_uv_merge_adj_rear_4s_ZSL(const ChromaSources& frames, const SharedImage& src_uv_new,
                                  const ClImage& lut, const ClImage& lut1, const ClImage& src_y,
                                  MergeType merge_type, float max_blue_area,
                                  float face_exposure_ratio) {
  check_rear_merge_type(merge_type);
  QO_ASSERT(frames.uv.size() == 3 && frames.uv[0] != nullptr && frames.y_resize.size() == 4);
  const SharedImages& y = frames.y_resize;
  SharedImages masks = frames.masks;
  // A shorter mask list is padded with null entries, so that the indices below exist.
  masks.resize(3);
  // The lightened copy goes in at index 1, beside the dark frame whose mask it shares, and its
  // luma comes from entry 3. That moves the caller's frame 1, the reference, to index 2, as the
  // merge below is told.
  const ChromaSources sources = {{frames.uv[0], src_uv_new, frames.uv[1], frames.uv[2]},
                                 {y[0], y[3], y[1], y[2]},
                                 {masks[0], masks[0], masks[1], masks[2]}};
  merge_chroma(sources, lut, lut1, src_y, tuned_rear_merge(2, max_blue_area, face_exposure_ratio),
               *frames.uv[0]);
}

void ocl_uv_merge_adj_rear_4s(const ChromaSources& frames, const ClImage& lut_new,
                              const ClImage& lut, const ClImage& lut1, const ClImage& src_y,
                              MergeType merge_type, bool decay_y, const ClImage& src_new_uv) {
  check_rear_merge_type(merge_type);
  QO_ASSERT(frames.uv.size() == 4 && frames.uv[0] != nullptr);
  // Entry 4 is a luma beyond those of the four frames, used only for the replacement at the end,
  // so `y_resize` must hold at least five entries.
  const ClImage* y4 = entry_or_null(frames.y_resize, 4);
  QO_ASSERT(y4 != nullptr);
  ClImage& ret_uv = *frames.uv[0];
  ChromaMerge how = usual_merge(2);
  how.rolls_off = true;
  // Full following replaces the usual 0.7.
  if (decay_y) how.follow = 1;
  merge_chroma(frames, lut, lut1, src_y, how, ret_uv);
  // This has to come after the merge, which writes the same `ret_uv` and would otherwise overwrite
  // the replaced colours.
  replace_burnt_chroma(ret_uv, src_new_uv, frames.y_resize[0], *y4, lut_new);
}

}  // namespace qohdr
