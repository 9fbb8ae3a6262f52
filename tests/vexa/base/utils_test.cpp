/*
 * Checks the text, environment, shape and quantization helpers with inputs at the edges of what
 * they accept.
 */
#include <gmock/gmock.h>

#include "vexa/parallel/quantize.h"
#include "vexa/utils/check.h"
#include "vexa/utils/environment.h"

namespace vexa {
namespace {

using testing::ElementsAre;

TEST(StringUtil, TakesADriversVersionTextApart) {
  // A separator at the start yields an empty token, one at the end does not, and an empty text
  // yields no token.
  EXPECT_THAT(Split(",a,,b,", ','), ElementsAre("", "a", "", "b"));
  EXPECT_THAT(Split("", ','), ElementsAre());
  for (auto [text, trimmed] :
       {std::pair<std::string, std::string>{" \t a b \r\n", "a b"}, {"  ", ""}}) {
    TrimInPlace(&text);
    EXPECT_EQ(text, trimmed);
  }
  EXPECT_EQ(ExtractTokenAfter("x Date: 06/12/19 rest", "Date:"), "06/12/19");
  EXPECT_EQ(ExtractTokenAfter("Date: ", "Date:"), "");
  EXPECT_EQ(ExtractTokenAfter("Time: 1", "Date:"), "");
}

TEST(Environment, ASwitchWantsExactlyOneAndAFlagAnythingButZero) {
  constexpr const char* kName = "VEXA_TEST_ENVIRONMENT_VALUE";
  const struct {
    const char* value;  // null for unset
    bool switch_on;
    bool flag_on;
  } kCases[] = {{nullptr, false, false}, {"", false, false}, {"0", false, false},
                {"00", false, false},    {"1", true, true},  {"10", false, true},
                {"yes", false, true},    {" 1", false, true}};
  for (const auto& c : kCases) {
    if (c.value == nullptr) {
      unsetenv(kName);
    } else {
      // The 1 makes setenv replace the value that the case before left.
      setenv(kName, c.value, 1);
    }
    const char* shown = c.value != nullptr ? c.value : "(unset)";
    EXPECT_EQ(IsEnvSwitchOn(kName), c.switch_on) << shown;
    EXPECT_EQ(IsEnvFlagOn(kName), c.flag_on) << shown;
  }
  unsetenv(kName);
}

TEST(Shapes, AnElementCountFitsIn31Bits) {
  EXPECT_EQ(ElementCount(Shape{}), 1);
  EXPECT_EQ(ElementCount(Shape{3, 0, 5}), 0);
  // The products are 1, 2^31, 0 and one beyond 64 bits. Negative sizes are refused even where
  // their product is positive, and so is a large size beside a zero.
  for (const Shape& shape : {Shape{-1, -1}, {1 << 16, 1 << 15}, {0, 1 << 30, 4}, {2, INT64_MAX}}) {
    EXPECT_THROW(ElementCount(shape), StatusError) << MakeString(shape);
  }
}

TEST(Quantize, RoundsAndSaturates) {
  utils::ThreadPool pool(1, AFFINITY_NONE);
  float values[] = {-100, 0.3f, 1, 1000};
  uint8_t codes[4];
  // A code is value / 0.5 + 10, rounded and held within 0 to 255: 0.3 gives 10.6 and so 11, 1000
  // gives 2010 and so 255. The way back is (code - 10) * 0.5, which returns 0.3 as 0.5.
  Quantize(&pool, values, 4, 0.5f, 10, codes);
  EXPECT_THAT(codes, ElementsAre(0, 11, 12, 255));
  Dequantize(&pool, codes, 4, 0.5f, 10, values);
  EXPECT_THAT(values, ElementsAre(-5, 0.5, 1, 122.5));
}

}  // namespace
}  // namespace vexa
