#include "fusion/collapse/flash_driver.h"

#include <map>

#include "fusion/collapse/level_steps.h"
#include "gpu/ops/pyramid.h"
#include "image/frame_scale.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {
namespace {

// The finest level of the pyramid that a range line is fitted on; the finer ones only follow.
constexpr int kFinestFlashFitted = 3;

// The levels of a frame's pyramid that span as much of it as these levels span of a frame of
// 2048 x 1536. Each line lifts the shadows that its level leaves below black, so a larger frame,
// whose pyramid reaches the same tones through more fine levels, would get one more lift on the
// whole picture if its lines started at the same level.
struct FittedLevels {
  int finest;            // the first range line
  int coarsest_carried;  // the last one whose slope the finer detail follows
};

FittedLevels fitted_levels(const SharedImages& cli_pyr) {
  const FrameScale scale(level_at(cli_pyr, 0).dims());
  return {scale.level(kFinestFlashFitted), scale.level(CarriedGain::kCoarsestCarriedLevel)};
}

// By level of the pyramid.
using RangeLines = std::map<int, ToneLine>;

float detail_gain(int level) { return level == 0 ? kDetailBoost : (level == 1 ? 1.05f : 1); }

// Collapses `cli_pyr`, with its detail brought to `bases` if there are any, and returns the range
// lines that it applied on the levels from `fitted.finest` up: those of `lines`, and where that has
// none, the measured ones. Entry 0 of `cli_pyr` is level `finest` of the pyramid, which sets each
// level's detail gain and line.
RangeLines collapse_flash(const SharedImages& cli_pyr, const SharedImages& bases,
                          const RangeLines& lines, FittedLevels fitted, int finest = 0) {
  constexpr RangeExcess kRangeLimits = {0.1f, 0.1f};
  constexpr double kLiftPower = 0.7;
  RangeLines applied;
  CarriedGain carried(1, fitted.coarsest_carried);
  collapse(cli_pyr, [&](const CollapseStep& step) {
    const int entry = step.index;
    const int level = finest + entry;
    const float gain = carried.of_detail(detail_gain(level));
    if (bases.empty()) {
      expand_level(cli_pyr, entry, gain);
    } else {
      oclPyrUp_mad_to_base(level_at(cli_pyr, entry + 1), level_at(cli_pyr, entry),
                           level_at(bases, entry), gain);
    }
    if (level < fitted.finest) return;
    const auto given = lines.find(level);
    applied[level] = given == lines.end()
                         ? fit_range_by_line(level_at(cli_pyr, entry), kRangeLimits, kLiftPower)
                         : apply_line(level_at(cli_pyr, entry), given->second);
    carried.narrow(applied[level], level);
  });
  return applied;
}

// The range lines of the plain collapse. Its finer levels, which no line is fitted on, are left
// out: a copy of the coarser ones is all it sums.
RangeLines plain_range_lines(const SharedImages& cli_pyr, FittedLevels fitted) {
  if (level_count(cli_pyr) <= fitted.finest + 1) return {};
  SharedImages coarse;
  for (int i = fitted.finest; i < level_count(cli_pyr); ++i) {
    coarse.push_back(make_cli_copy(level_at(cli_pyr, i)));
  }
  return collapse_flash(coarse, {}, {}, fitted, fitted.finest);
}

}  // namespace

void oclMergeLaplacePyr_y_flash(const SharedImages& cli_pyr, const SharedImages& bases) {
  HDR_LOGD("layer_num:  %d", level_count(cli_pyr));
  QO_ASSERT(bases.empty() || level_count(bases) == level_count(cli_pyr) - 1);
  // The range lines answer for the blend's reach beyond 0 to 255 as a whole, and set the picture's
  // tones. They are measured on the plain collapse, so that keeping the small shadows above black
  // does not move the tones of everything else.
  const FittedLevels fitted = fitted_levels(cli_pyr);
  const RangeLines lines = bases.empty() ? RangeLines{} : plain_range_lines(cli_pyr, fitted);
  collapse_flash(cli_pyr, bases, lines, fitted);
}

}  // namespace qohdr
