/*
 * Tests the Transpose operator through RunOp and TryOp, on graphs of a single operator. Small
 * matrices are checked against written-out values, larger shapes against the element-by-element
 * loop in Permuted. Both sides of that comparison start from the same Counting input, so a
 * misplaced element shows up as a wrong number.
 */
#include <algorithm>
#include <numeric>

#include "tests/vexa/support/cpu_rig.h"

namespace vexa::test {
namespace {

TEST(Transpose, TransposesAMatrixOfFloatsOrHalves) {
  EXPECT_EQ(RunOp("Transpose", {Counting({2, 3})}, {{"dims", {1, 0}}}),
            Floats({3, 2}, {0, 3, 1, 4, 2, 5}));
  EXPECT_EQ(RunOp("Transpose", {Halves({2, 2}, {1, 2, 3, 4})}, {{"dims", {1, 0}}, {"T", DT_HALF}}),
            Halves({2, 2}, {1, 3, 2, 4}));
}

TEST(Transpose, EveryPermutationMatchesAPlainLoop) {
  const Shape shapes[] = {{600, 10},      {33, 65},      {3, 35, 2},   {1, 7, 1},    {2, 37, 29, 3},
                          {2, 2, 37, 29}, {2, 3, 5, 34}, {1, 4, 1, 6}, {1, 1, 1, 1}, {2, 0, 3, 4}};
  for (const Shape& shape : shapes) {
    const TestTensor input = Counting(shape);
    Permutation dims(shape.size());
    std::iota(dims.begin(), dims.end(), 0);
    // Below four axes the identity is skipped: {0, 1} becomes {1, 0} and the loop ends after that
    // one order. Four axes go through all 24 orders.
    if (shape.size() < 4) std::ranges::next_permutation(dims);
    do {
      EXPECT_TRUE(Near(RunOp("Transpose", {input}, {{"dims", dims}}, {.threads = 2}),
                       Permuted(input, dims), 0))
          << MakeString(shape, dims);
    } while (std::ranges::next_permutation(dims).found);
  }
}

TEST(Transpose, RefusesWhatIsNoPermutationOfTheAxes) {
  for (const Permutation& dims : {Permutation{}, {0, 1}, {1, 1}, {1, 2}, {-1, 0}, {2, 1, 0}}) {
    EXPECT_EQ(TryOp("Transpose", {Counting({2, 3})}, {{"dims", dims}}).status, VEXA_INVALID_ARGS)
        << MakeString(dims);
  }
}

}  // namespace
}  // namespace vexa::test
