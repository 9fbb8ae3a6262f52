/*
 * Checks how filed exposure reports fill their slots and when two frames count as darker. The
 * reports are kept between calls, so the second test first takes away what is there.
 */
#include "support/exposure_reports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace qohdr {
namespace {

TEST(ExposureReports, TwoFramesAreDarkerCountsOnlyTheThreeFilledSlots) {
  struct Case {
    std::array<int32_t, 4> ev;  // the rest of the slots stay 0
    bool two_darker;
  };
  // Exactly two of the first three slots must be negative. {-6, 0, 0, -12} has one, since the
  // fourth slot is ignored, and {-6, -12, -18, 0} has three.
  const Case cases[] = {
      {{-6, -12, 0, 0}, true},    {{0, -6, -12, 0}, true},   {{-6, 0, -12, 0}, true},
      {{-6, -12, -18, 0}, false}, {{-6, 0, 6, 0}, false},    {{0, 0, 0, 0}, false},
      {{-6, 0, 0, -12}, false},   {{-6, -12, 6, -18}, true},
  };
  for (const Case& c : cases) {
    ExposureReports reports;
    std::copy(c.ev.begin(), c.ev.end(), reports.ev.begin());
    EXPECT_EQ(two_frames_are_darker(reports), c.two_darker)
        << c.ev[0] << " " << c.ev[1] << " " << c.ev[2] << " " << c.ev[3];
  }
}

TEST(ExposureReports, AFourthReportReplacesTheFirst) {
  take_exposure_reports();
  // The fourth report wraps round to slot 0, so -18 overwrites -6 and leaves -18, -12, 6.
  for (int ev : {-6, -12, 6, -18}) file_exposure_report(ev, ExposureInfo{});
  const ExposureReports filed = take_exposure_reports();
  EXPECT_EQ(filed.ev[0], -18);
  EXPECT_EQ(filed.ev[1], -12);
  EXPECT_EQ(filed.ev[2], 6);
  EXPECT_EQ(filed.ev[3], 0);
  EXPECT_TRUE(two_frames_are_darker(filed));
}

}  // namespace
}  // namespace qohdr
