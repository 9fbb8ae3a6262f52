/*
 * Checks logging, timers, cached properties and assertion texts by what they print, store or
 * throw. output_at sets the level property, captures standard output while a body runs and returns
 * the text. File logging is pointed at a temporary device root, which must exist before the first
 * line is logged.
 */
#include "support/log.h"

#include <gmock/gmock.h>

#include <fstream>

#include "platform/properties.h"
#include "support/check.h"
#include "support/properties.h"
#include "support/timer.h"
#include "tests/support/settings.h"

namespace qohdr {
namespace {

using testing::HasSubstr;
using testing::MatchesRegex;

constexpr char kLevel[] = "persist.vendor.camera.DUVURIVIRE";

std::string output_at(const char* level, const std::function<void()>& body) {
  // The property is set before the capture starts and lasts until the text has been returned.
  const test::ScopedProperty property(kLevel, level);
  testing::internal::CaptureStdout();
  body();
  return testing::internal::GetCapturedStdout();
}

TEST(Log, TheLevelChoosesTheLinesAndOutlastsItsProperty) {
  const test::ScopedDeviceRoot device;
  const auto log_all_kinds = [] {
    HDR_LOGE_ALWAYS("<always>");
    HDR_LOGE("<error>");
    HDR_LOGW(4, "<warning>");
    HDR_LOGD("<debug>");
    HDR_LOGFILE("<file>");
  };
  // The order matters: the empty level comes last and still gives 4, because the level 8 before it
  // holds on. Each macro's text has one '<', so counting them counts lines; the file line is not
  // among the four.
  for (const auto& [level, lines] : {std::pair{"abc", 1}, {"1", 2}, {"7", 3}, {"8", 4}, {"", 4}}) {
    EXPECT_EQ(std::ranges::count(output_at(level, log_all_kinds), '<'), lines) << level;
  }
  // The pattern wants the position in the source as three digits led by 0, so the lambda must stay
  // near the top of the file.
  EXPECT_THAT(output_at("9", log_all_kinds),
              testing::ContainsRegex(R"(\[D\]\[.{0,8}log_test.cpp\(0[0-9]{2}\)\]:<debug>)"));
  std::string logged;
  // The body has run several times by now, and just the first line is compared.
  std::getline(std::ifstream(device.path("/data/vendor/camera/log_hdr_yuv.txt")), logged);
  EXPECT_EQ(logged, "zur_urir_udozazo_zuvuz 5b0c7e21 <file>");
}

TEST(Log, APrintIsItsTextAloneAtEveryLevel) {
  for (const char* level : {"0", "8"}) {
    EXPECT_EQ(output_at(level, [] { HDR_PRINT("<print %d>\n", 1); }), "<print 1>\n") << level;
  }
}

// "first" is stopped and then restarted, yet must appear once. The laps are gathered and come out
// after "last", when the timer is destroyed. The [^=]* gaps leave no room for another report, so
// the disabled timer must stay silent.
TEST(Timer, ReportsEachIntervalOnceAndLapsAtTheEnd) {
  const std::string output = output_at("8", [] {
    MyTimer timer("first");
    timer.stop();
    timer.restart("lap");
    timer.set_lap_mode(true);
    timer.restart("lap");
    timer.restart("last");
    const MyTimer disabled("disabled", false);
  });
  EXPECT_THAT(output, MatchesRegex("[^=]*==== first [^=]*==== last [^=]*==== lap [^=]*"));
}

TEST(Properties, TheFirstAnswerHolds) {
  // An entry splits at its first '=', so a is "2=3". The empty entry is skipped, and an empty
  // value counts as unset.
  const test::ScopedEnvironment variable("QOHDR_PROPERTIES", "a.b=1;a=2=3;;c=");
  EXPECT_EQ(property_get("a", ""), "2=3");
  EXPECT_EQ(property_get("c", "fallback"), "fallback");
  platform::set_property("c", "later");
  EXPECT_EQ(platform::get_property("c"), "later");
  // The fallback given at the first query was cached too, so neither the later value nor the new
  // fallback shows.
  EXPECT_EQ(property_get("c", ""), "fallback");
}

TEST(Check, NamesTheExpandedCondition) {
  const int type = CV_8U;
  // The text holds 5, the value of the CV_32F macro, while the variable keeps its name.
  EXPECT_THAT([&] { QO_ASSERT(type == CV_32F); },
              testing::ThrowsMessage<cv::Exception>(HasSubstr("type == 5")));
}

}  // namespace
}  // namespace qohdr
