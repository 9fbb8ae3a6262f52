#include <gtest/gtest.h>

#include <cmath>

#include "fusion/low_light/stages.h"
#include "tests/support/settings.h"

namespace qohdr::low_light {
namespace {

// The one curve that the file names takes its mean from it and the rest of its keys as shipped;
// the curves that it leaves out keep their built-in values.
TEST(LowLightCurves, FollowTheBurstBeforeTheTuning) {
  const test::ScopedTuning tuning("algo_params: {merge: {low_light: {y_lut1: {mean: 20}}}}");
  const float one_sigma = std::exp(-0.5f), two_sigma = std::exp(-2.0f);
  const struct {
    HdrType type;
    int third_ev;
    float clipped_share;
    float dark_at_184, reference_at_92, third_at_56;
  } cases[] = {
      {QOAI_HDR_NORMAL, 6, 0.1f, 1, one_sigma, 1},
      {QOAI_HDR_NORMAL, -6, 0.25f, 1, one_sigma, two_sigma},
      {QOAI_HDR_LOWLIGHT, -6, 0.1f, 1, 1, two_sigma},
      {QOAI_HDR_LOWLIGHT, -6, 0.001f, 0, 1, 0},
      {QOAI_HDR_LOWLIGHT, 6, 0.1f, 1, two_sigma, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    HdrImplementArgs args;
    args.meta.config.hdr_type = c.type;
    const Curves curves = build_weight_curves(args, {.ev = {-12, 0, c.third_ev}}, c.clipped_share);
    EXPECT_NEAR(curves.y_lut0[184], c.dark_at_184, 1e-3);
    EXPECT_NEAR(curves.y_lut1[92], c.reference_at_92, 1e-3);
    EXPECT_NEAR(curves.y_lut2[56], c.third_at_56, 1e-3);
  }
}

}  // namespace
}  // namespace qohdr::low_light
