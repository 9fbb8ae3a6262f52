/*
 * Picks, once at construction, how strongly a scene's dark halos are decayed and its overshoot
 * pulled in. A driver then calls expand() on a level, measures it, and passes the measurement
 * through excess() and line() to get the tone line it applies. None of these calls change the
 * settings, and the face lock is reached through excess() alone.
 */
#include "fusion/collapse/first_pass_settings.h"

#include <algorithm>

#include "fusion/collapse/level_steps.h"
#include "support/log.h"

namespace qohdr {
namespace {

constexpr float kRangeLimit = 0.1f;

bool has_backlit_bright_face(const Face_relate_para& face_para, float ev0_expo_area) {
  return face_para.face_area > 0 && face_para.evm_expo_diff > 0.001 &&
         face_para.ev0_face_mean > kBrightFaceMean && ev0_expo_area > 0.1;
}

// Little is clipped in the reference, and no more in the second darkest frame than in the darkest.
bool has_mild_highlights(const Face_relate_para& face_para, const ExposureStatistics& statistics) {
  return statistics.ev0_expo_area < 0.045 && face_para.evm_expo_diff < 0.0015 &&
         statistics.ev1x < 17;
}

// Without a face it doubles as the dark share of the scene grows to 5 %.
float decay_threshold(const Face_relate_para& face_para, float ev0_dark_area) {
  constexpr float kLeast = 48;
  constexpr float kDarkScene = 0.05f;
  if (face_para.face_area > 0) return kLeast;
  // A dark share of 0.025 gives 48 * 1.5 = 72; from 0.05 up the threshold stays at 96.
  return kLeast * std::min(ev0_dark_area / kDarkScene + 1, 2.0f);
}

}  // namespace

// The power acts on an excess below 1, so the smaller one gives the larger result: 0.1 becomes
// about 0.25 at 0.6 but 0.13 at 0.9.
FirstPassSettings::FirstPassSettings(const Face_relate_para& face_para,
                                     const ExposureStatistics& statistics)
    : suppress_para(statistics.face_overexposed ||
                            has_backlit_bright_face(face_para, statistics.ev0_expo_area)
                        ? 0.6f
                        : 0.9f),
      thre(decay_threshold(face_para, statistics.ev0_dark_area)),
      scale1_limit(has_mild_highlights(face_para, statistics) ? 0.03f : kRangeLimit) {}

void FirstPassSettings::expand(const SharedImages& cli_pyr, int level,
                               const ClImage& ev0_level) const {
  // A third of the entry count, rounded to the nearest: 7 entries give 2, 8 give 3.
  expand_rear_level(cli_pyr, level, ev0_level, (static_cast<int>(cli_pyr.size()) + 1) / 3, thre);
}

RangeExcess FirstPassSettings::excess(RangeExcess measured, int step,
                                      Face_relate_para& face_para) const {
  // The limits come before the latch, so whatever latch_range() returns is used without being
  // limited again for this scene.
  return latch_range(face_para, face_para.lock_scales1, step,
                     limited(measured, scale1_limit, kRangeLimit));
}

ToneLine FirstPassSettings::line(RangeExcess counted) const {
  constexpr double kLiftPower = 0.6;
  return range_line(counted, kLiftPower, suppress_para);
}

ToneLine FirstPassSettings::line(RangeExcess measured, int step,
                                 Face_relate_para& face_para) const {
  const RangeExcess counted = excess(measured, step, face_para);
  if (face_para.is_lock_face) {
    HDR_PRINT("adj_scale1: %f adj_sacle2: %f\n", counted.scale1, counted.scale2);
  }
  return line(counted);
}

}  // namespace qohdr
