#include "gpu/ops/chroma_merge.h"

#include <algorithm>
#include <cmath>

#include "gpu/launch.h"
#include "gpu/ops/arithmetic.h"
#include "gpu/ops/convert.h"
#include "gpu/ops/frame_lists.h"
#include "gpu/ops/pyramid.h"
#include "support/log.h"
#include "support/tuning.h"

namespace qohdr {
namespace {

constexpr size_t kMostFrames = 4;

// The level of a frame's brightest channel from which it starts to count as clipped.
constexpr float kEarlyKnee = 205;
constexpr float kUsualKnee = 215;
constexpr float kLateKnee = 225;

// The part of a frame's change in luma that its chroma does not follow. Following it in full would
// oversaturate the dark frame, whose tone curve has not yet paled its colours.
constexpr float kSaturationAdj = 0.3f;

// The arguments of kernel_uv_merge_adj.
struct ChromaMerge {
  int reference;
  const ClImage* ev0 = nullptr;
  bool rolls_off = false;
  float knee = kUsualKnee;
  float follow = 1 - kSaturationAdj;
  float dark_saturation = 1;
  float middle_saturation = 1;
  float bright_saturation = 1;
  float bright_frame_priority = 1;
  const ClImage* portrait = nullptr;
  float portrait_keep = 0;
};

void check_frames(const ChromaSources& frames, const ClImage& ret_uv) {
  QO_ASSERT(frames.uv.size() <= kMostFrames && frames.y_resize.size() >= frames.uv.size());
  for (size_t k = 0; k < frames.uv.size(); ++k) {
    const SharedImage& uv = frames.uv[k];
    const SharedImage& y = frames.y_resize[k];
    QO_ASSERT(uv && have_type(CV_8UC2, *uv, ret_uv) && same_size(*uv, ret_uv));
    QO_ASSERT(y && y->type == CV_8UC1 && same_size(*y, ret_uv));
  }
}

void merge_chroma(const ChromaSources& frames, const ClImage& lut, const ClImage& donor_lut,
                  const ClImage& src_y, const ChromaMerge& how, ClImage& ret_uv) {
  check_frames(frames, ret_uv);
  QO_ASSERT(src_y.type == kHalf && are_tables(kHalf, lut, donor_lut));
  QO_ASSERT(!how.ev0 || how.ev0->empty() || is_nv12(*how.ev0, ret_uv));
  KernelCall call("kernel_uv_merge_adj");
  for (int k = 0; k < static_cast<int>(kMostFrames); ++k) {
    call.bind_all(or_null(entry_or_null(frames.uv, k)), or_null(entry_or_null(frames.y_resize, k)),
                  k < how.reference ? donor_lut : lut, AnyMask{entry_or_null(frames.masks, k)},
                  k > how.reference ? how.bright_frame_priority : 1.0f);
  }
  call.bind_all(frames.y_resize[0]->dims(), how.reference, or_null(how.ev0), src_y, src_y.dims(),
                how.rolls_off, how.knee, how.follow, how.dark_saturation, how.middle_saturation,
                how.bright_saturation, AnyMask{how.portrait}, how.portrait_keep, ret_uv,
                ret_uv.dims());
  call.enqueue(spans(ret_uv));
}

void check_merge_type(MergeType merge_type) {
  QO_ASSERT(merge_type == REAR_CAMERA || merge_type == SELFIE_PHASE2 ||
            merge_type == BOKEH_CAMERA || merge_type == REAR_CAMERA_PHASE2);
}

void check_rear_merge_type(MergeType merge_type) {
  QO_ASSERT(merge_type == REAR_CAMERA || merge_type == SELFIE_PHASE2 ||
            merge_type == REAR_CAMERA_PHASE2);
}

// `highlight_area` is the share of the image that is sky or clipped.
ChromaMerge tuned_rear_merge(int reference, float highlight_area, float face_exposure_ratio) {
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
  return {
      .reference = reference,
      .rolls_off = true,
      .knee = std::lerp(kLateKnee, kEarlyKnee, std::clamp(highlight_area / kLargeArea, 0.0f, 1.0f)),
      .dark_saturation = saturation(dark),
      .middle_saturation = saturation(middle),
      .bright_saturation = saturation(bright) * (1 - paling)};
}

}  // namespace

void ocl_uv_merge_adj(const ChromaSources& frames, const ClImage& lut, const ClImage& lut1,
                      const ClImage& cli_ev0, ClImage& ret_uv, const ClImage& src_y,
                      MergeType merge_type) {
  check_merge_type(merge_type);
  const int count = static_cast<int>(frames.uv.size());
  QO_ASSERT(count == 2 || count == 3);
  merge_chroma(frames, lut, count == 2 ? lut : lut1, src_y,
               {.reference = count - 1, .ev0 = &cli_ev0}, ret_uv);
}

void ocl_uv_merge_adj_flash(const ChromaSources& frames, int reference, const ClImage& lut,
                            const ClImage& lut1, const ClImage& cli_ev0, ClImage& ret_uv,
                            const ClImage& src_y, MergeType merge_type) {
  check_merge_type(merge_type);
  QO_ASSERT(frames.uv.size() == 3 && (reference == 1 || reference == 2));
  merge_chroma(frames, lut, lut1, src_y, {.reference = reference, .ev0 = &cli_ev0}, ret_uv);
}

void ocl_uv_merge_adj_front(const ChromaSources& frames, const ClImage& lut, const ClImage& lut1,
                            const ClImage& cli_ev0, ClImage& ret_uv, const ClImage& src_y,
                            MergeType merge_type, const ClImage& mask, int hdr_type,
                            float face_oe_ratio) {
  constexpr float kMostKept = 0.75f;
  QO_ASSERT(merge_type == REAR_CAMERA || merge_type == SELFIE_PHASE2);
  QO_ASSERT(frames.uv.size() == 3);
  const float keep = hdr_type == 0 ? kMostKept * (1 - std::clamp(face_oe_ratio, 0.0f, 1.0f)) : 0;
  merge_chroma(frames, lut, lut1, src_y,
               {.reference = 2, .ev0 = &cli_ev0, .portrait = &mask, .portrait_keep = keep}, ret_uv);
}

void ocl_uv_merge_adj_ll(const ChromaSources& frames, const ClImage& lut, const ClImage& y_diff,
                         ClImage& ret_uv, const ClImage& src_y) {
  QO_ASSERT(frames.uv.size() == 3 && frames.y_resize.size() >= 3);
  ClImage reference = same_size(src_y, y_diff) ? src_y.clone() : ocl_reduced(src_y);
  ocl_add(reference, y_diff, reference);
  ChromaSources sources = frames;
  sources.y_resize[1] = std::make_shared<ClImage>(ocl_converted(reference, CV_8U));
  merge_chroma(sources, lut, lut, src_y, {.reference = 1}, ret_uv);
}

void ocl_uv_merge_adj_rear(const ChromaSources& frames, const ClImage& lut, const ClImage& lut1,
                           const ClImage& src_y, MergeType merge_type, bool is_ZSL,
                           float max_blue_area, float face_exposure_ratio,
                           float ev0_exposure_area) {
  constexpr float kBrightFrameBesideZsl = 0.5f;
  check_rear_merge_type(merge_type);
  QO_ASSERT(frames.uv.size() == 3 && frames.uv[0] != nullptr);
  ChromaSources sources = frames;
  if (sources.y_resize.size() == 4) sources.y_resize.erase(sources.y_resize.begin() + 1);
  ChromaMerge how = tuned_rear_merge(1, max_blue_area + ev0_exposure_area, face_exposure_ratio);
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
  masks.resize(3);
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
  const ClImage* y4 = entry_or_null(frames.y_resize, 4);
  ClImage& ret_uv = *frames.uv[0];
  check_frames(frames, ret_uv);
  QO_ASSERT(y4 && y4->type == CV_8UC1 && same_size(*y4, *frames.y_resize[0]));
  QO_ASSERT(src_new_uv.type == CV_8UC2 && same_size(src_new_uv, ret_uv));
  QO_ASSERT(are_tables(kHalf, lut_new));

  ChromaMerge how = {.reference = 2, .rolls_off = true};
  if (decay_y) how.follow = 1;
  merge_chroma(frames, lut, lut1, src_y, how, ret_uv);
  launch("kernel_uv_replace_burnt", spans(ret_uv), ret_uv, src_new_uv, frames.y_resize[0], *y4,
         y4->dims(), lut_new, ret_uv.dims());
}

}  // namespace qohdr
