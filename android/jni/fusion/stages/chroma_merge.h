// The chroma merge that each pipeline asks for: which frames, rated how, and the tuning of the rear
// cameras' look. Colour comes from the reference and the brighter frames, rated by the half-float
// table `lut`; the darker frames, rated by `lut1`, step in where those have a clipped channel.
#pragma once

#include "fusion/collapse/merge_type.h"
#include "gpu/ops/chroma_merge.h"

namespace qohdr {

// The part of a frame's change in luma that its chroma does not follow, where the frames do not
// show how their colours scale: a camera's tone curve pales a brighter frame's colours, so that
// following in full would oversaturate a darker frame lifted to the fused level.
inline constexpr float kSaturationAdj = 0.3f;

// ---- These write `ret_uv`. `cli_ev0` is the reference's full-size 8-bit luma, which shows clipped
// pixels that `y_resize` has blurred away; it may be empty. ----

// Two or three frames, the last of them the reference. With two, `lut` rates both.
void ocl_uv_merge_adj(const ChromaSources& frames, const ClImage& lut, const ClImage& lut1,
                      const ClImage& cli_ev0, ClImage& ret_uv, const ClImage& src_y,
                      MergeType merge_type);

// Three frames, of which `reference` is 1 or 2.
void ocl_uv_merge_adj_flash(const ChromaSources& frames, int reference, const ClImage& lut,
                            const ClImage& lut1, const ClImage& cli_ev0, ClImage& ret_uv,
                            const ClImage& src_y, MergeType merge_type);

// Three frames, the last of them the reference. In a normal capture (`hdr_type` 0) the person in
// the portrait `mask` (8-bit, any size) keeps more of the reference's colour, unless much of the
// face is over-exposed (`face_oe_ratio`, 0 to 1).
void ocl_uv_merge_adj_front(const ChromaSources& frames, const ClImage& lut, const ClImage& lut1,
                            const ClImage& cli_ev0, ClImage& ret_uv, const ClImage& src_y,
                            MergeType merge_type, const ClImage& mask, int hdr_type,
                            float face_oe_ratio);

// Three low-light frames around the reference, all rated by `lut`. `y_diff` is the half-float
// excess of the reference over the fused luma, at the size of the chroma.
// No capture calls this; its tests do.
void ocl_uv_merge_adj_ll(const ChromaSources& frames, const ClImage& lut, const ClImage& y_diff,
                         ClImage& ret_uv, const ClImage& src_y);

// ---- The rear camera's merges write over the first frame's chroma. They expect the finest-level
// step to roll off the highlights of `src_y`. The larger the blue and the clipped areas (shares of
// the image), the sooner the dark frame steps in; the more of the face is over-exposed, the less
// saturated are the highlights. ----

// Three frames around the reference; of four entries in `y_resize` the second is skipped. A
// zero-shutter-lag reference, whose colours are the viewfinder's, is preferred to the bright frame.
// `chroma_follow` is the part of each frame's change in luma that its chroma follows, as the
// frames show it (measure_chroma_follow).
void ocl_uv_merge_adj_rear(const ChromaSources& frames, const ClImage& lut, const ClImage& lut1,
                           const ClImage& src_y, MergeType merge_type, bool is_ZSL,
                           float max_blue_area, float face_exposure_ratio, float ev0_exposure_area,
                           float chroma_follow = 1 - kSaturationAdj);

// The same with a lightened copy of the dark frame: `src_uv_new` and entry 3 of `y_resize`.
void ocl_uv_merge_adj_rear_4s_ZSL(const ChromaSources& frames, const SharedImage& src_uv_new,
                                  const ClImage& lut, const ClImage& lut1, const ClImage& src_y,
                                  MergeType merge_type, float max_blue_area,
                                  float face_exposure_ratio);

// Four frames, of which frame 2 is the reference. `decay_y` lets the chroma follow the luma in
// full. Where the darkest frame is burnt out and `lut_new` rejects entry 4 of `y_resize`, the
// colour is that of `src_new_uv`.
void ocl_uv_merge_adj_rear_4s(const ChromaSources& frames, const ClImage& lut_new,
                              const ClImage& lut, const ClImage& lut1, const ClImage& src_y,
                              MergeType merge_type, bool decay_y, const ClImage& src_new_uv);

}  // namespace qohdr
