#include "fusion/collapse/flash_driver.h"

#include "fusion/collapse/level_steps.h"
#include "support/log.h"

namespace qohdr {
namespace {

float detail_gain(int level) { return level == 0 ? kDetailBoost : (level == 1 ? 1.05f : 1); }

void fit_range(ClImage& level) {
  constexpr float kRangeLimit = 0.1f;
  constexpr double kLiftPower = 0.7;
  const RangeExcess excess = limited(calcScale(level), kRangeLimit, kRangeLimit);
  const ToneLine line = range_line(excess, kLiftPower);
  HDR_LOGD("adj scale1 %f  scale2 %f", excess.scale1, excess.scale2);
  HDR_LOGD("mul: %f   add: %f", line.slope - 1, line.intercept);
  apply_line(level, line);
}

}  // namespace

void oclMergeLaplacePyr_y_flash(const SharedImages& cli_pyr) {
  constexpr int kFinestFitted = 3;
  HDR_LOGD("layer_num:  %d", level_count(cli_pyr));
  collapse(cli_pyr, [&](const CollapseStep& step) {
    const int i = step.index;
    expand_level(cli_pyr, i, detail_gain(i));
    if (i >= kFinestFitted) fit_range(level_at(cli_pyr, i));
  });
}

}  // namespace qohdr
