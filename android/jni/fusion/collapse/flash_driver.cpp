#include "fusion/collapse/flash_driver.h"

#include <map>

#include "fusion/collapse/level_steps.h"
#include "gpu/ops/pyramid.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {
namespace {

constexpr int kFinestFitted = 3;

// By level.
using RangeLines = std::map<int, ToneLine>;

float detail_gain(int level) { return level == 0 ? kDetailBoost : (level == 1 ? 1.05f : 1); }

// Collapses `cli_pyr`, with its detail brought to `bases` if there are any, and returns the range
// lines that it applied: those of `lines`, and where that has none, the measured ones.
RangeLines collapse_flash(const SharedImages& cli_pyr, const SharedImages& bases,
                          const RangeLines& lines) {
  constexpr RangeExcess kRangeLimits = {0.1f, 0.1f};
  constexpr double kLiftPower = 0.7;
  RangeLines applied;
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
    const auto given = lines.find(i);
    applied[i] = given == lines.end()
                     ? fit_range_by_line(level_at(cli_pyr, i), kRangeLimits, kLiftPower)
                     : apply_line(level_at(cli_pyr, i), given->second);
    carried.narrow(applied[i], i);
  });
  return applied;
}

}  // namespace

void oclMergeLaplacePyr_y_flash(const SharedImages& cli_pyr, const SharedImages& bases) {
  HDR_LOGD("layer_num:  %d", level_count(cli_pyr));
  QO_ASSERT(bases.empty() || level_count(bases) == level_count(cli_pyr) - 1);
  // The range lines answer for the blend's reach beyond 0 to 255 as a whole, and set the picture's
  // tones. They are measured on the plain collapse, so that keeping the small shadows above black
  // does not move the tones of everything else.
  RangeLines lines;
  if (!bases.empty()) {
    SharedImages plain;
    for (const SharedImage& level : cli_pyr) plain.push_back(make_cli_copy(*level));
    lines = collapse_flash(plain, {}, {});
  }
  collapse_flash(cli_pyr, bases, lines);
}

}  // namespace qohdr
