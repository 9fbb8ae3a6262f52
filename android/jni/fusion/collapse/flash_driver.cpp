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
// lines that it applied: those of `lines`, and where that has none, the measured ones. Entry 0 of
// `cli_pyr` is level `finest` of the pyramid, which sets each level's detail gain and line.
RangeLines collapse_flash(const SharedImages& cli_pyr, const SharedImages& bases,
                          const RangeLines& lines, int finest = 0) {
  constexpr RangeExcess kRangeLimits = {0.1f, 0.1f};
  constexpr double kLiftPower = 0.7;
  RangeLines applied;
  CarriedGain carried;
  collapse(cli_pyr, [&](const CollapseStep& step) {
    const int index = step.index;
    const int i = finest + index;
    const float gain = carried.of_detail(detail_gain(i));
    if (bases.empty()) {
      expand_level(cli_pyr, index, gain);
    } else {
      oclPyrUp_mad_to_base(level_at(cli_pyr, index + 1), level_at(cli_pyr, index),
                           level_at(bases, index), gain);
    }
    if (i < kFinestFitted) return;
    const auto given = lines.find(i);
    applied[i] = given == lines.end()
                     ? fit_range_by_line(level_at(cli_pyr, index), kRangeLimits, kLiftPower)
                     : apply_line(level_at(cli_pyr, index), given->second);
    carried.narrow(applied[i], i);
  });
  return applied;
}

// The range lines of the plain collapse. Its finer levels, which no line is fitted on, are left
// out: a copy of the coarser ones is all it sums.
RangeLines plain_range_lines(const SharedImages& cli_pyr) {
  if (level_count(cli_pyr) <= kFinestFitted + 1) return {};
  SharedImages coarse;
  for (int i = kFinestFitted; i < level_count(cli_pyr); ++i) {
    coarse.push_back(make_cli_copy(level_at(cli_pyr, i)));
  }
  return collapse_flash(coarse, {}, {}, kFinestFitted);
}

}  // namespace

void oclMergeLaplacePyr_y_flash(const SharedImages& cli_pyr, const SharedImages& bases) {
  HDR_LOGD("layer_num:  %d", level_count(cli_pyr));
  QO_ASSERT(bases.empty() || level_count(bases) == level_count(cli_pyr) - 1);
  // The range lines answer for the blend's reach beyond 0 to 255 as a whole, and set the picture's
  // tones. They are measured on the plain collapse, so that keeping the small shadows above black
  // does not move the tones of everything else.
  const RangeLines lines = bases.empty() ? RangeLines{} : plain_range_lines(cli_pyr);
  collapse_flash(cli_pyr, bases, lines);
}

}  // namespace qohdr
