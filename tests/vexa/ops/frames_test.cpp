// The operators that pick and pool the frames of a chunk.
#include <cmath>

#include "tests/vexa/ops/plain_loops.h"

namespace vexa::test {
namespace {

const TestTensor kChunks = RandomFloats({2, 5, 4});
// Must stay below kChunks: namespace-scope objects in one source file are initialised in order of
// definition, and this one is built from it.
const Indexed x(kChunks);

// The listed frames of each chunk; zeros for a negative index.
TestTensor Picked(const Shape& frames) {
  // A negative index is tested first, so it yields zeros without reading a frame.
  return Tabulate({2, std::ssize(frames), 4},
                  [&](auto i) { return frames[i[1]] < 0 ? 0 : x(i[0], frames[i[1]], i[2]); });
}

Arg Forward(const Shape& indexes) { return {"forward_indexes", indexes}; }

TEST(Frames, ArePickedPaddedAndSpliced) {
  // Serves as a second input whose frame 0 is frame 4 of the chunks, so the expected values show
  // which input a frame came from.
  const TestTensor reversed = Picked({4, 3, 2, 1, 0});
  // "PadContext" repeats the edge frames, 0 twice and 4 once. "IfDefined" keeps all 5 frames and
  // fills those without an index with zeros; the cached index 0 puts frame 0 of the reversed input
  // first. "Splice" joins frames i and i + 2, three values each, and appends the constant fourth
  // value, taken from frames 4, 3 and 2. Column 4 of output 1 is thus value 1 of frame 3.
  ExpectOutputs(
      {
          {"Subsample", {kChunks}, {Forward({4, 0, 0})}, Picked({4, 0, 0})},
          {"ReplaceIndex", {kChunks}, {}, Picked({})},
          {"PadContext",
           {kChunks},
           {{"left_context", 2}, {"right_context", 1}},
           Picked({0, 0, 0, 1, 2, 3, 4, 4})},
          {"IfDefined", {kChunks}, {Forward({-1, 0, -2, 3})}, Picked({-1, 0, -1, 3, -1})},
          {"IfDefined",
           {kChunks, reversed},
           {Forward({-1, 0, -2, 3}), {"cache_forward_indexes", Shape{0}}},
           Picked({4, 0, -1, 3, -1})},
          {"Splice",
           {kChunks},
           {{"context", {-1, 1}},
            Forward({0, 2, 1, 3, 2, 4}),
            {"const_component_dim", 1},
            {"forward_const_indexes", {4, 3, 2}}},
           Tabulate({2, 3, 7},
                    [](auto i) {
                      return i[2] == 6 ? x(i[0], 4 - i[1], 3)
                                       : x(i[0], i[1] + i[2] / 3 * 2, i[2] % 3);
                    })},
      },
      {.threads = 3});
}

TEST(Frames, ArePooledAndStandardized) {
  const TestTensor chunk = Floats({1, 4, 2}, {1, 7, 3, 7, 3, 1, 9, 1});
  // These are the lengths of the ranges 0 to 2 and 1 to 4, whose ends are exclusive.
  const Arg counts = {"counts", std::vector<float>{2, 3}};
  const float root = std::sqrt(8.0f);
  // The second range averages 3, 3 and 9 to 5, with a variance of (4 + 4 + 16) / 3 = 8. In the
  // first, the variance 0 is raised to the floor 0.25, whose root is 0.5. The batch norm scales by
  // 8 / sqrt(9 + 7) = 2, so 1 becomes (1 - 4) * 2 = -6. In test mode it applies the given scale
  // and offset: 7 * -1 + 10 = 3.
  ExpectOutputs({
      {"ExtractPooling", {chunk}, {Forward({0, 2, 1, 4}), counts}, Floats({1, 2, 2}, {2, 7, 5, 3})},
      {"ExtractPooling",
       {chunk},
       {Forward({0, 2, 1, 4}),
        counts,
        {"num_log_count", 1},
        {"include_variance", 1},
        {"variance_floor", 0.25f}},
       Floats({1, 2, 5}, {std::log(2.0f), 2, 7, 1, 0.5, std::log(3.0f), 5, 3, root, root})},
      // Both positions have the mean 4 and the variance 9.
      {"KaldiBatchNorm",
       {Floats({2, 4}, chunk.values())},
       {{"block_dim", 2}, {"epsilon", 7.0f}, {"target_rms", 8.0f}},
       Floats({2, 4}, {-6, 6, -2, 6, -2, -6, 10, -6})},
      {"KaldiBatchNorm",
       {chunk, Floats({2}, {2, -1}), Floats({2}, {0, 10})},
       {{"test_mode", 1}},
       Floats({1, 4, 2}, {2, 3, 6, 3, 6, 9, 18, 9})},
  });
}

TEST(Frames, MustLieInsideTheChunk) {
  const Arg context = {"context", {0, 1}};
  // With 5 frames the last index is 4, but an exclusive end may reach 5, so the range 4 to 6
  // fails. A negative index, which "IfDefined" accepts, is refused by "ReplaceIndex". An empty
  // chunk has no edge frame for padding to copy.
  ExpectRefused({
      {"index is over range", "Subsample", {kChunks}, {Forward({5})}},
      {"index is over range", "ReplaceIndex", {kChunks}, {Forward({-1})}},
      {"at least 2 dims", "Subsample", {Counting({4})}},
      {"no frame to repeat", "PadContext", {Counting({0, 4})}, {{"left_context", 1}}},
      {"input's rank should >= 2.", "PadContext", {Counting({4})}},
      {"more indexes than frames", "IfDefined", {kChunks}, {Forward({0, 0, 0, 0, 0, 0})}},
      {"size:0 != forward", "IfDefined", {kChunks, kChunks}, {Forward({-1, 0})}},
      {"same shape", "IfDefined", {kChunks, Counting({1, 5, 4})}},
      {"forward index:5", "Splice", {Counting({5, 4})}, {context, Forward({0, 5})}},
      {"needs a forward const index",
       "Splice",
       {kChunks},
       {context, Forward({0, 1}), {"const_component_dim", 1}}},
      {"invalid forward indexes",
       "ExtractPooling",
       {kChunks},
       {Forward({4, 6}), {"counts", std::vector<float>{2}}}},
      {"block_dim_ > 0", "KaldiBatchNorm", {kChunks}, {{"block_dim", -2}}},
  });
}

}  // namespace
}  // namespace vexa::test
