#include "fusion/collapse/flash_driver.h"

#include "fusion/collapse/level_steps.h"
#include "gpu/ops/pyramid.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {
namespace {

float detail_gain(int level) { return level == 0 ? kDetailBoost : (level == 1 ? 1.05f : 1); }

}  // namespace

void oclMergeLaplacePyr_y_flash(const SharedImages& cli_pyr, const SharedImages& bases) {
  constexpr int kFinestFitted = 3;
  constexpr RangeExcess kRangeLimits = {0.1f, 0.1f};
  constexpr double kLiftPower = 0.7;
  HDR_LOGD("layer_num:  %d", level_count(cli_pyr));
  QO_ASSERT(bases.empty() || level_count(bases) == level_count(cli_pyr) - 1);
  CarriedGain carried;
  collapse(cli_pyr, [&](const CollapseStep& step) {
    const int i = step.index;
    const float gain = carried.of_detail(detail_gain(i));
    if (bases.empty()) {
      expand_level(cli_pyr, i, gain);
    } else {
      oclPyrUp_mad_to_base(level_at(cli_pyr, i + 1), level_at(cli_pyr, i), level_at(bases, i),
                           gain);
    }
    if (i < kFinestFitted) return;
    carried.narrow(fit_range_by_line(level_at(cli_pyr, i), kRangeLimits, kLiftPower), i);
  });
}

}  // namespace qohdr
