#include "fusion/collapse/selfie_driver.h"

#include "fusion/collapse/level_steps.h"
#include "fusion/collapse/plain_modes.h"
#include "fusion/dehalo/dehalo.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {

void oclMergeLaplacePyr_y_blend_selfie(const SharedImages& cli_pyr, MergeType mode,
                                       const SharedImages& pyr_evm, const SelfiePortrait& portrait,
                                       float ev0_expo_area, const Tuning& selfie) {
  constexpr int kDehaloLevel = 2;  // the coarser ones are fitted
  QO_ASSERT(mode == FRONT_CAMERA);
  HDR_LOGD("UW face_mean: %f\n", 0.0);  // a selfie holds no face lock
  HDR_LOGD("LINE:%d, ", __LINE__);
  HDR_LOGD("ev0_expo_area: %f\n", ev0_expo_area);
  const RangeExcess limits = read_range_limits(selfie, "selfie");
  HDR_PRINT("layer_size: %d  index: %d\n", level_count(cli_pyr), kDehaloLevel);

  CarriedGain carried;
  // The sky beside a dark mass is held to the lift of its own tone by the lines of the coarsest
  // levels, as in the super-resolution collapse, before the de-halo measures what is left.
  CoarseLift broad_lift(kHazedHighlights);
  collapse(cli_pyr, [&](const CollapseStep& step) {
    const int i = step.index;
    ClImage& level = step.level();
    expand_level(cli_pyr, i, carried.of_detail(plain_mode(mode).gain_at(i)));
    if (i > kDehaloLevel) {
      const bool broad = !carried.follows(i);
      if (broad) broad_lift.note_before(level, i);
      carried.narrow(fit_selfie_range(level, limits), i);
      if (broad) broad_lift.note_after(level);
      restore_light_sources(level, i, level_at(pyr_evm, i), {});
      return;
    }
    if (i == kDehaloLevel) broad_lift.apply(cli_pyr, i);
    if (i == kDehaloLevel && !portrait.mask.empty()) {
      dehalo_front(level, level_at(pyr_evm, i), level_at(pyr_evm, i + 1).to_mat(), portrait.mask,
                   *portrait.dark_weight, selfie, ShareLevel::kOfPixel, BroadTones::kHeld);
    }
  });
}

}  // namespace qohdr
