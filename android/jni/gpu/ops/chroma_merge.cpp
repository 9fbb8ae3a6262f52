/*
 * Merges the chroma of up to four exposures into one plane, and can then replace its burnt-out
 * colour. merge_chroma() checks the frames, brings the fused luma to a level comparable with
 * theirs and binds everything to one kernel call. replace_burnt_chroma() alters its target in
 * place, so it belongs after the merge.
 */
#include "gpu/ops/chroma_merge.h"

#include "gpu/launch.h"
#include "gpu/ops/frame_lists.h"
#include "gpu/ops/pyramid.h"

namespace qohdr {
namespace {

void check_frames(const ChromaSources& frames, const ClImage& ret_uv) {
  QO_ASSERT(frames.uv.size() <= kMostFrames && frames.y_resize.size() >= frames.uv.size());
  for (size_t k = 0; k < frames.uv.size(); ++k) {
    const SharedImage& uv = frames.uv[k];
    const SharedImage& y = frames.y_resize[k];
    QO_ASSERT(uv && have_type(CV_8UC2, *uv, ret_uv) && same_size(*uv, ret_uv));
    QO_ASSERT(y && y->type == CV_8UC1 && same_size(*y, ret_uv));
  }
}

}  // namespace

void merge_chroma(const ChromaSources& frames, const ClImage& lut, const ClImage& donor_lut,
                  const ClImage& src_y, const ChromaMerge& how, ClImage& ret_uv) {
  check_frames(frames, ret_uv);
  QO_ASSERT(src_y.type == kHalf && are_tables(kHalf, lut, donor_lut));
  // Paired with the chroma result, ev0 has to form an NV12 frame, which makes it twice as wide and
  // high as `ret_uv`.
  QO_ASSERT(!how.ev0 || how.ev0->empty() || is_nv12(*how.ev0, ret_uv));
  // The gain of each frame's chroma compares the fused luma with the frame's, blurred alike; a
  // fused luma already at the frames' size is compared as it is.
  const ClImage level_y = same_size(src_y, *frames.y_resize[0]) ? ClImage() : ocl_reduced(src_y);
  KernelCall call("kernel_uv_merge_adj");
  for (int k = 0; k < static_cast<int>(kMostFrames); ++k) {
    // With three frames and reference 1, frame 0 is a donor, rated by `donor_lut` at weight 1;
    // frame 1 is rated by `lut` at weight 1, and frame 2 by `lut` at bright_frame_priority. The
    // fourth slot is still bound, with null images.
    call.bind_all(or_null(entry_or_null(frames.uv, k)), or_null(entry_or_null(frames.y_resize, k)),
                  k < how.reference ? donor_lut : lut, AnyMask{entry_or_null(frames.masks, k)},
                  k > how.reference ? how.bright_frame_priority : 1.0f);
  }
  call.bind_all(frames.y_resize[0]->dims(), how.reference, or_null(how.ev0), src_y, src_y.dims(),
                or_null(level_y), level_y.dims(), how.rolls_off, how.knee, how.follow,
                how.donor_follow.value_or(how.follow), how.weighs_lifted_noise,
                how.clips_beside_clipped, how.dark_saturation, how.middle_saturation,
                how.bright_saturation, AnyMask{how.portrait}, how.portrait_keep, ret_uv,
                ret_uv.dims());
  call.enqueue(spans(ret_uv));
}

void replace_burnt_chroma(ClImage& ret_uv, const ClImage& src_new_uv, const SharedImage& darkest_y,
                          const ClImage& y4, const ClImage& lut_new) {
  QO_ASSERT(darkest_y && y4.type == CV_8UC1 && same_size(y4, *darkest_y));
  QO_ASSERT(src_new_uv.type == CV_8UC2 && same_size(src_new_uv, ret_uv));
  QO_ASSERT(are_tables(kHalf, lut_new));
  // The size of the lumas is passed beside that of the chroma, as the two need not agree; one size
  // does for both lumas because they were checked to match.
  launch("kernel_uv_replace_burnt", spans(ret_uv), ret_uv, src_new_uv, darkest_y, y4, y4.dims(),
         lut_new, ret_uv.dims());
}

}  // namespace qohdr
