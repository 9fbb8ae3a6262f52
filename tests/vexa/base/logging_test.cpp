/*
 * Checks status values, text building, level parsing and what the checking macros log. A failed
 * requirement becomes a status through CatchAsStatus, and VEXA_RETURN_IF_ERROR logs it and passes
 * it up. A failed VEXA_CHECK ends the process instead.
 */
#include "vexa/utils/check.h"

#include <gmock/gmock.h>

#include <vector>

namespace vexa {
namespace {

using testing::ContainsRegex;

TEST(Status, NamesItsCodeAndComparesByIt) {
  EXPECT_EQ(VexaStatus().information(), "Success");
  // A code without a name is shown as its number.
  EXPECT_EQ(VexaStatus(static_cast<VexaStatus::Code>(9)).information(), "9");
  const VexaStatus status(VEXA_INVALID_ARGS, "x");
  EXPECT_EQ(VexaStatus(status).information(), "Invalid Arguments: x");
  // The message plays no part in comparisons.
  EXPECT_EQ(status, VEXA_INVALID_ARGS);
  EXPECT_NE(status, VexaStatus(VEXA_UNSUPPORTED, "x"));
}

TEST(Logging, MakeStringJoinsTextsNumbersAndSequences) {
  // Floats print with six significant digits, so 2841600 becomes 2.8416e+06.
  EXPECT_EQ(MakeString("a", 1, std::string(" "), 2841600.f, std::vector{1, 2}, std::vector<int>{}),
            "a1 2.8416e+06[1, 2][]");
}

TEST(Logging, LevelsAreLettersOrWordsNeverDigits) {
  EXPECT_EQ(logging::ParseLogLevel("Warning"), logging::WARNING);
  EXPECT_EQ(logging::ParseLogLevel("e"), logging::ERROR);
  EXPECT_EQ(logging::ParseLogLevel("2"), logging::NO_LEVEL);
  EXPECT_EQ(logging::ParseLogLevel(nullptr), logging::NO_LEVEL);
}

TEST(Logging, AFailedStepIsLoggedAndHandedOn) {
  const auto step = [](int n) -> VexaStatus {
    return CatchAsStatus([&] {
      VEXA_REQUIRE(n > 0, "n is ", n);
      return VEXA_SUCCESS;
    });
  };
  const auto chain = [&]() -> VexaStatus {
    VEXA_RETURN_IF_ERROR(step(1));
    VEXA_VLOG(1) << "too verbose";
    // Returns here with the status of step(-2), so VEXA_UNSUPPORTED is not reached.
    VEXA_RETURN_IF_ERROR(step(-2));
    return VEXA_UNSUPPORTED;
  };
  testing::internal::CaptureStdout();
  EXPECT_EQ(chain(), VEXA_INVALID_ARGS);
  EXPECT_THAT(
      testing::internal::GetCapturedStdout(),
      ContainsRegex("^E [^\n]*logging_test.cpp:[0-9]+] Check failed: n > 0 n is -2\n"
                    "I [^\n]*] step\\(-2\\) failed with error: Invalid Arguments[^\n]*\n$"));
}

TEST(LoggingDeathTest, AFailedCheckAbortsWithABacktrace) {
  // The abort happens in a child process, whose error output is matched.
  EXPECT_DEATH(VEXA_CHECK(1 > 2, "of ", 3), "Check failed: 1 > 2 of 3.*backtrace:.* pc 0x");
}

}  // namespace
}  // namespace vexa
