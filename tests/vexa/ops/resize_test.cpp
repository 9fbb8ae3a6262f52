// "ResizeBilinear" and "ResizeNearestNeighbor".
#include "tests/vexa/support/expect_refused.h"

namespace vexa::test {
namespace {

// The expected values below fix what a code does to output index i. With code 1, bilinear reads at
// (i + 0.5) * scale - 0.5, clamped to the input: 4 samples from 2 give -0.25, 0.25, 0.75, 1.25,
// hence 0, 0.25, 0.75, 1. Code 2 agrees there, but takes a lone output sample at 0 where code 1
// takes it from the middle.
Arg Mode(int code) { return {"coordinate_transformation_mode", code}; }

// The samples of a ramp are their own coordinates, so the output shows where it was taken.
TEST(Resize, SamplesEachAxisAtTheCoordinatesOfItsMode) {
  const Arg corners = {"align_corners", true}, round = {"nearest_mode", "round_prefer_floor"};
  // The third field is the input extent; the output extent is the length of the expected list.
  // Aligned corners step by (in - 1) / (out - 1), so 4 to 7 steps by 0.5. A single output sample
  // would divide by zero and steps by in / out instead: 0.5 * 4 - 0.5 = 1.5. Nearest turns 2.5
  // into 3 with aligned corners, but into 2 with round_prefer_floor.
  const std::tuple<const char*, Args, index_t, std::vector<float>> cases[] = {
      {"ResizeBilinear", {}, 2, {0, 0.5f, 1, 1}},
      {"ResizeBilinear", {corners}, 4, {0, 0.5f, 1, 1.5f, 2, 2.5f, 3}},
      {"ResizeBilinear", {Mode(1)}, 2, {0, 0.25f, 0.75f, 1}},
      {"ResizeBilinear", {Mode(2)}, 2, {0, 0.25f, 0.75f, 1}},
      {"ResizeBilinear", {Mode(1), corners}, 4, {1.5f}},
      {"ResizeBilinear", {Mode(2)}, 4, {0}},
      {"ResizeBilinear", {Mode(1), corners}, 9, {3.5f, 8}},  // the last lies beyond the input
      {"ResizeNearestNeighbor", {}, 5, {0, 1, 2, 3}},
      {"ResizeNearestNeighbor", {round}, 5, {0, 1, 2, 4}},
      {"ResizeNearestNeighbor", {Mode(1)}, 5, {0, 1, 3, 4}},
      {"ResizeNearestNeighbor", {corners}, 6, {0, 3, 5}},
      {"ResizeNearestNeighbor", {Mode(1), corners}, 5, {2, 4}},
  };
  for (const auto& [type, args, in, expected] : cases) {
    const int out = expected.size();
    // The ramp runs along the width here and along the height below, so an axis that used the
    // other's scale would show.
    EXPECT_EQ(RunOp(type, {Counting({1, 1, 1, in}), Ints({2}, {1, out})}, args),
              Floats({1, 1, 1, out}, expected));
    EXPECT_EQ(RunOp(type, {Counting({1, 1, in, 1}), Ints({2}, {out, 1})}, args),
              Floats({1, 1, out, 1}, expected));
  }
}

TEST(Resize, TakesItsSizeFromTheScalesThenTheArgumentThenTheInput) {
  const std::vector inputs = {Counting({2, 3, 5, 2}), Ints({2}, {9, 8})};
  const Args scales = {{"height_scale", 1.5f}, {"width_scale", 2.0f}, {"size", {3, 3}}};
  for (const char* type : {"ResizeBilinear", "ResizeNearestNeighbor"}) {
    // 5 * 1.5 = 7.5 is cut to 7.
    EXPECT_EQ(RunOp(type, inputs, scales).shape, (Shape{2, 3, 7, 4}));
    // The argument equals the input's own extents, so the step is 1 and the samples come back
    // unchanged.
    EXPECT_EQ(RunOp(type, inputs, {{"size", {5, 2}}, Mode(1), {"align_corners", true}}), inputs[0]);
    EXPECT_EQ(RunOp(type, inputs, {{"size", {-1, -1}}}).shape, (Shape{2, 3, 9, 8}));
  }
  // Nearest neighbour steps by the given scale, 1 / 1.5, and not by 5 / 7.
  EXPECT_EQ(RunOp("ResizeNearestNeighbor", {Counting({1, 1, 5, 1})},
                  {{"height_scale", 1.5f}, {"width_scale", 1.0f}, Mode(1)}),
            Floats({1, 1, 7, 1}, {0, 1, 1, 2, 3, 3, 4}));
}

// The step is 0.5, so the centre is a quarter of the lone nonzero corner: 1 from 4, and 2 from 8.
TEST(Resize, InterpolatesEveryPlaneAlongBothAxes) {
  EXPECT_EQ(RunOp("ResizeBilinear", {Floats({2, 1, 2, 2}, {0, 0, 0, 4, 8, 0, 0, 0})},
                  {{"size", {3, 3}}, {"align_corners", true}}, {.threads = 2}),
            Floats({2, 1, 3, 3}, {0, 0, 0, 0, 1, 2, 0, 2, 4, 8, 4, 0, 4, 2, 0, 0, 0, 0}));
}

// One scale without the other leaves the missing extent at 0.
TEST(Resize, RefusesAMissingOrImpossibleSize) {
  const TestTensor input = Counting({1, 1, 2, 2});
  ExpectRefused({
      {"InputSize() >= 2", "ResizeBilinear", {input}},
      {"a height and a width", "ResizeBilinear", {input, Ints({1}, {4})}},
      {"width: 4, 0", "ResizeBilinear", {input}, {{"height_scale", 2.0f}}},
      {"is empty", "ResizeBilinear", {Counting({1, 1, 0, 2})}, {{"size", {4, 4}}}},
      {"1-dimensional", "ResizeNearestNeighbor", {input, Ints({1, 2}, {4, 4})}},
      {"nearest mode:ceil", "ResizeNearestNeighbor", {input}, {{"nearest_mode", "ceil"}}},
  });
}

}  // namespace
}  // namespace vexa::test
