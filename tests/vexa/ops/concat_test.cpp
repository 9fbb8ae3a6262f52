/*
 * Joins small tensors along different axes and compares shape and order of values, then checks the
 * messages for inputs that cannot be joined.
 */
#include "tests/vexa/support/expect_refused.h"

namespace vexa::test {
namespace {

TEST(Concat, JoinsAlongTheModelsAxis) {
  const std::vector inputs = {Counting({2, 1, 1, 2}), Floats({2, 1, 1, 2}, {4, 5, 6, 7})};
  // Each of the two outer rows takes its pair from the first input, then its pair from the second.
  // The axes between have size 1, so three different joins give this same order.
  const std::vector<float> in_turns = {0, 1, 4, 5, 2, 3, 6, 7};
  const Arg nhwc = {"has_data_format", 1};
  EXPECT_EQ(RunOp("Concat", inputs, {{"axis", 0}, nhwc}), Counting({4, 1, 1, 2}));
  // With "has_data_format" the axis counts in NHWC while the tensors are NCHW: axis 1, the height,
  // lands on axis 2, and -1, the channels, on axis 1.
  EXPECT_EQ(RunOp("Concat", inputs, {{"axis", 1}, nhwc}), Floats({2, 1, 2, 2}, in_turns));
  EXPECT_EQ(RunOp("Concat", inputs, {{"axis", -1}, nhwc}), Floats({2, 2, 1, 2}, in_turns));
  EXPECT_EQ(RunOp("Concat", inputs), Floats({2, 1, 1, 4}, in_turns));
  // The input with no columns adds nothing, and its empty axis is no error.
  EXPECT_EQ(RunOp("Concat", {Ints({2, 1}, {1, 4}), Ints({2, 0}, {}), Ints({2, 2}, {2, 3, 5, 6})},
                  {{"axis", 1}, {"T", DT_INT32}}),
            Ints({2, 3}, {1, 2, 3, 4, 5, 6}));
}

TEST(Concat, RefusesInputsThatDoNotLineUp) {
  const TestTensor input = Counting({1, 3, 2, 2});
  // A negative axis has the rank added before the check, so -5 is reported as -5 + 4 = -1.
  ExpectRefused({
      {"[-4, 4], but got -1", "Concat", {input}, {{"axis", -5}}},
      {"Ranks of all", "Concat", {input, Counting({3, 2, 2})}},
      {"except axis: 5!=3", "Concat", {input, Counting({1, 5, 2, 2})}},
  });
}

}  // namespace
}  // namespace vexa::test
