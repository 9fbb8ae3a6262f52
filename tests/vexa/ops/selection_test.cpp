// The operators that pick, split, repeat and stack elements.
#include <climits>
#include <map>
#include <numeric>

#include "tests/vexa/ops/plain_loops.h"

namespace vexa::test {
namespace {

// The four extents differ, so a mix-up of axes shows in the shape, and the random elements show a
// wrong offset.
const TestTensor kInput = RandomFloats({2, 3, 4, 5});
// Reads kInput, so it must stay below it: objects at namespace scope in one source file are
// initialized in order of definition.
const Indexed x(kInput);

// Takes bytes and not bools, so that a test can pass a true value other than 1, as the 2 in the
// Select case does.
TestTensor Bools(Shape shape, const std::vector<uint8_t>& values) {
  return TestTensor::Of(std::move(shape), values);
}

TEST(Slices, CopyEvenlySpacedRanges) {
  const TestTensor line = Counting({4});
  // Slice resolves axis -2 to 2, where the extent is 4, so -3 and -1 become 1 and 3 and keep
  // indices 1 and 2. Walking backwards, an end of INT_MIN lets the range run through element 0,
  // and masked bounds open it at both ends: a step of -2 takes 3, then 1. A shrunk entry takes the
  // element at its begin and drops the axis, whatever its end. With "slice" the second list holds
  // sizes, and -1 means the rest of the axis: 4 - 1 = 3 rows.
  ExpectOutputs({
      {"Slice",
       {kInput},
       {{"axes", {-2}}, {"starts", {-3}}, {"ends", {-1}}},
       Tabulate({2, 3, 2, 5}, [](auto i) { return x(i[0], i[1], i[2] + 1, i[3]); })},
      {"Reverse",
       {kInput, IntList({-3})},
       {},
       Tabulate(kInput.shape, [](auto i) { return x(i[0], 2 - i[1], i[2], i[3]); })},
      {"StridedSlice",
       {line, IntList({-1}), IntList({INT_MIN}), IntList({-1})},
       {},
       Floats({4}, {3, 2, 1, 0})},
      {"StridedSlice",
       {line, IntList({1}), IntList({1}), IntList({-2})},
       {{"begin_mask", 1}, {"end_mask", 1}},
       Floats({2}, {3, 1})},
      {"StridedSlice",
       {IntList({7, 8, 9}), IntList({-2}), IntList({0})},
       {{"shrink_axis_mask", 1}, {"T", DT_INT32}},
       Ints({}, {8})},
      // The model's rows and columns are cut, and its channels stay whole.
      {"StridedSlice",
       {kInput, IntList({1, 1, 0}), IntList({0, 1, 4}), IntList({1, 1, 3})},
       {kNhwcModel, {"shrink_axis_mask", 0b001}, {"end_mask", 0b010}},
       Tabulate({3, 3, 2}, [](auto i) { return x(1, i[0], i[1] + 1, i[2] * 3); })},
      {"StridedSlice",
       {kInput, IntList({0, 1, 2, 1}), IntList({1, -1, 2, 1})},
       {kNhwcModel, {"slice", true}},
       Tabulate({1, 1, 3, 2}, [](auto i) { return x(0, 1, i[2] + 1, i[3] + 2); })},
  });
}

// The elements at the listed indices of each axis, in order. Other axes stay whole.
TestTensor Picked(const TestTensor& input, const std::map<index_t, Shape>& picks) {
  // The elements come from the argument, not from the file's kInput, hence a reader of its own
  // beside x.
  const Indexed element(input);
  Shape shape = input.shape;
  // The keys index the shape directly, so callers must resolve negative axes first.
  for (const auto& [axis, indices] : picks) shape[axis] = std::ssize(indices);
  return Tabulate(shape, [&](Shape index) {
    // The index is a copy and can be remapped in place: with picks {5, 3, 1}, position 2 reads
    // element 1.
    for (const auto& [axis, indices] : picks) index[axis] = indices[index[axis]];
    return element(index);
  });
}

// Bounds count from the end when negative, and are then clamped to [0, extent] walking forwards
// and to [-1, extent - 1] walking backwards.
TEST(Slice, KeepsSteppedRangesOfSeveralAxes) {
  // Open ends. A backward range that includes element 0 needs an end before it, and a plain -1
  // would mean the last element, so kFirst is passed and clamped to -1.
  constexpr int32_t kFirst = INT_MIN, kLast = INT_MAX;
  // The picks are written out by hand and keyed by resolved axes, while the operator's own axes
  // may be negative and in another order.
  struct Case {
    Shape shape;
    std::vector<int32_t> axes, starts, ends, steps;
    std::map<index_t, Shape> picks;
  };
  // In the fifth row, axis 1 has extent 6: the start 10 is clamped to 5, the end -7 becomes -1,
  // and a step of -2 picks 5, 3, 1. In the last row, axis 4 has extent 3: 5 is clamped to 2, -10
  // becomes -7 and then -1, which leaves 2 and 0.
  const Case cases[] = {
      {{7}, {0}, {1}, {6}, {2}, {{0, {1, 3, 5}}}},
      {{7}, {-1}, {-1}, {kFirst}, {-3}, {{0, {6, 3, 0}}}},
      {{4, 6}, {-1}, {-4}, {-1}, {1}, {{1, {2, 3, 4}}}},
      {{4, 6}, {0, 1}, {-100, 2}, {3, kLast}, {1, 1}, {{0, {0, 1, 2}}, {1, {2, 3, 4, 5}}}},
      {{4, 6}, {1, 0}, {10, -100}, {-7, 3}, {-2, 1}, {{1, {5, 3, 1}}, {0, {0, 1, 2}}}},
      {{3, 4, 5}, {0, 2}, {2, 0}, {-4, kLast}, {-1, 2}, {{0, {2, 1, 0}}, {2, {0, 2, 4}}}},
      {{2, 3, 4, 5},
       {3, 1, -2},
       {4, 1, 3},
       {0, 3, -5},
       {-1, 1, -2},
       {{3, {4, 3, 2, 1}}, {1, {1, 2}}, {2, {3, 1}}}},
      {{2, 3, 2, 4, 3},
       {0, 1, 2, 3, 4},
       {1, -1, 0, 1, 5},
       {2, -4, 2, 4, -10},
       {1, -1, 1, 2, -2},
       {{0, {1}}, {1, {2, 1, 0}}, {2, {0, 1}}, {3, {1, 3}}, {4, {2, 0}}}},
  };
  for (int row = 0; const auto& [shape, axes, starts, ends, steps, picks] : cases) {
    // The trace counts rows from 0; the increment comes before RandomFloats, which gets 1 in the
    // first row.
    SCOPED_TRACE(MakeString("row ", row++));
    const TestTensor input = RandomFloats(shape, row);
    const TestTensor expected = Picked(input, picks);
    // The operator takes its axes after the bounds, unlike the fields of Case.
    EXPECT_EQ(
        RunOp("Slice", {input, IntList(starts), IntList(ends), IntList(axes), IntList(steps)}),
        expected);
    // The forms below have no place for a step and walk by 1, so they can match the picks only if
    // no axis has another step.
    if (std::ranges::count(steps, 1) != std::ssize(steps)) continue;
    // Without steps, as inputs and as arguments.
    EXPECT_EQ(RunOp("Slice", {input, IntList(starts), IntList(ends), IntList(axes)}), expected);
    EXPECT_EQ(RunOp("Slice", {input},
                    {{"axes", std::vector<int>(axes)},
                     {"starts", std::vector<int>(starts)},
                     {"ends", std::vector<int>(ends)}}),
              expected);
  }
}

TEST(Reverse, ReversesEveryAxisNamed) {
  // Filling from the back puts 0 last: an extent of 3 gives {2, 1, 0}.
  const auto backwards = [](index_t extent) {
    Shape indices(extent);
    std::iota(indices.rbegin(), indices.rend(), 0);
    return indices;
  };
  // The axes may be unsorted and of mixed sign: with four axes, {3, -4, 1, 2} names 3, 0, 1 and 2.
  // An empty list leaves the picks empty, and the input must come back unchanged.
  const std::pair<Shape, std::vector<int32_t>> cases[] = {
      {{5}, {0}}, {{2, 3}, {-1}}, {{2, 3, 4}, {0, 2}}, {{2, 3, 4, 5}, {3, -4, 1, 2}}, {{2, 3}, {}}};
  for (int row = 0; const auto& [shape, axes] : cases) {
    SCOPED_TRACE(MakeString("row ", row++));
    const TestTensor input = RandomFloats(shape, row);
    std::map<index_t, Shape> picks;
    for (const int32_t axis : axes) {
      const index_t resolved = axis < 0 ? axis + std::ssize(shape) : axis;
      picks[resolved] = backwards(shape[resolved]);
    }
    EXPECT_EQ(RunOp("Reverse", {input, IntList(axes)}), Picked(input, picks));
  }
}

// An ellipsis stands for the axes that no other entry names, and a new axis has extent 1.
TEST(Slices, SpellOutEllipsesAndNewAxes) {
  // Bit i of a mask belongs to entry i of the lists, so these mark the first entry as an ellipsis
  // and the second as a new axis.
  const Arg ellipsis = {"ellipsis_mask", 0b001}, new_axis = {"new_axis_mask", 0b010};
  // In the first case the outer entries take axes 0 and 3, which leaves axes 1 and 2 to the
  // ellipsis; 1 to 5 by 2 then picks columns 1 and 3. Entries after an ellipsis are thus matched
  // from the last axis backwards. Where the last entry runs from -1 down to 0, the end is
  // excluded, and columns 4, 3, 2, 1 remain.
  ExpectOutputs({
      {"StridedSlice",
       {kInput, IntList({1, 0, 1}), IntList({2, 0, 5}), IntList({1, 1, 2})},
       {{"ellipsis_mask", 0b010}},
       Tabulate({1, 3, 4, 2}, [](auto i) { return x(1, i[1], i[2], 1 + 2 * i[3]); })},
      {"StridedSlice",
       {kInput, IntList({0, 2}), IntList({0, 3})},
       {ellipsis, {"shrink_axis_mask", 0b010}},
       Tabulate({2, 3, 4}, [](auto i) { return x(i[0], i[1], i[2], 2); })},
      // An ellipsis that is marked as a new axis too stays an ellipsis.
      {"StridedSlice",
       {kInput, IntList({0, 2}), IntList({0, 3})},
       {ellipsis, {"new_axis_mask", 0b001}, {"shrink_axis_mask", 0b010}},
       Tabulate({2, 3, 4}, [](auto i) { return x(i[0], i[1], i[2], 2); })},
      // Its begin, end and masks do not count either.
      {"StridedSlice",
       {kInput, IntList({0, 0, 0}), IntList({0, 2, 0})},
       {{"new_axis_mask", 0b101}, {"shrink_axis_mask", 0b001}},
       Tabulate({1, 2, 1, 3, 4, 5}, [](auto i) { return x(i[1], i[3], i[4], i[5]); })},
      {"StridedSlice",
       {kInput, IntList({0, 0, -1}), IntList({0, 0, 0}), IntList({1, 1, -1})},
       {ellipsis, new_axis},
       Tabulate({2, 3, 4, 1, 4}, [](auto i) { return x(i[0], i[1], i[2], 4 - i[4]); })},
      // Entries beyond the input's axes are cut, and a new axis after them still counts.
      {"StridedSlice",
       {Counting({4}), IntList({1, 0, 0}), IntList({3, 1, 0})},
       {{"new_axis_mask", 0b100}},
       Floats({2, 1}, {1, 2})},
      // The model's channels follow its rows, columns and batch.
      {"StridedSlice",
       {kInput, IntList({0, 1}), IntList({0, 3})},
       {kNhwcModel, ellipsis},
       Tabulate({2, 2, 4, 5}, [](auto i) { return x(i[0], i[1] + 1, i[2], i[3]); })},
  });
}

TEST(Indexing, PicksAndRepeatsElements) {
  const auto as_float16 = [](const std::vector<float>& values) {
    return Float16s({std::ssize(values)}, values);
  };
  // Its elements differ from those of Counting({2, 2}), so a selected row shows which input it
  // came from.
  const TestTensor other = Floats({2, 2}, {6, 7, 8, 9});
  // Tile reads its multiples in the model's order, rows 2 and channels 3, so the stored shape
  // grows to {2, 9, 8, 5}. Select with one input returns the coordinates of the true elements, a
  // row for each, and no rows if there are none. OneHot with axis 0 puts the depth first; 0.5
  // matches no class and 2 lies beyond the depth, so their columns stay zero.
  ExpectOutputs({
      {"Gather",
       {as_float16({1, 2, 3}), IntList({2, 2, 0, 1})},
       {{"axis", -1}, {"T", DT_FLOAT16}},
       as_float16({3, 3, 1, 2})},
      {"Tile",
       {kInput, IntList({1, 2, 1, 3})},
       {kNhwcModel},
       Tabulate({2, 9, 8, 5}, [](auto i) { return x(i[0], i[1] % 3, i[2] % 4, i[3]); })},
      {"Tile", {other, IntList({0, 1000})}, {kNhwcModel}, Counting({0, 2000})},
      {"Select", {Bools({2}, {2, 0}), Counting({2, 2}), other}, {}, Floats({2, 2}, {0, 1, 8, 9})},
      {"Select", {Bools({2, 1, 3}, {0, 0, 1, 1, 0, 0})}, {}, Floats({2, 3}, {0, 0, 2, 1, 0, 0})},
      {"Select", {Bools({2}, {0, 0})}, {}, Counting({0, 1})},
      {"OneHot",
       {Floats({3}, {1, 0.5, 2})},
       {{"depth", 2}, {"axis", 0}},
       Floats({2, 3}, {0, 0, 0, 1, 0, 0})},
  });
}

TEST(SplitAndStack, UndoEachOther) {
  std::vector<TestTensor> channels, images;
  for (int c = 0; c < 3; ++c) {
    // The same elements serve both lists: Unstack drops the split axis and Split keeps it with
    // extent 1, which leaves the bytes alike.
    channels.push_back(Tabulate({2, 4, 5}, [&](auto i) { return x(i[0], c, i[1], i[2]); }));
    images.push_back({{2, 1, 4, 5}, DT_FLOAT, channels.back().bytes});
  }
  EXPECT_EQ(TryOp("Unstack", {kInput}, {{"axis", -3}}, {.output_count = 3}).outputs, channels);
  EXPECT_EQ(TryOp("Split", {kInput}, {kNhwcModel}, {.output_count = 3}).outputs, images);
  // Here -3 counts in the output's four axes and means axis 1; counted in the inputs' three it
  // would be axis 0.
  EXPECT_EQ(RunOp("Stack", channels, {{"axis", -3}}), kInput);
  EXPECT_EQ(RunOp("Stack", {Ints({}, {4}), Ints({}, {5})}, {{"T", DT_INT32}}), IntList({4, 5}));
}

TEST(Split, RefusesSizesThatDoNotMakeUpTheAxis) {
  using Inputs = std::vector<TestTensor>;
  // The axis split has extent 5 and there are two outputs. In turn: 5 is not divisible by 2; 2 + 4
  // is not 5; -1 + 6 is 5 but has a negative size; one size is given for two outputs; and the
  // sizes are floats, although their sum is right.
  for (const Inputs& inputs : {Inputs{kInput},
                               {kInput, IntList({2, 4})},
                               {kInput, IntList({-1, 6})},
                               {kInput, IntList({5})},
                               {kInput, Floats({2}, {2, 3})}}) {
    EXPECT_EQ(TryOp("Split", inputs, {}, {.output_count = 2}).status, VEXA_INVALID_ARGS);
  }
}

TEST(Selection, RefusesIndicesOutsideTheInput) {
  // The one-element lists serve by position as starts, ends, axes, steps or indices.
  const TestTensor line = Counting({4}), zero = IntList({0}), four = IntList({4});
  // Slice refuses a range that is empty once clamped: a start and an end of 4 and 5 both become 4,
  // and a backward walk from 0 cannot reach 3. Repeated axes are found after resolving: of four
  // axes, -3 is the 1 named before it. With "slice", a start of 1 leaves room for 3 elements, so a
  // size of 4 is refused.
  ExpectRefused({
      {"ends are out of bounds", "Slice", {line, IntList({3}), IntList({3}), zero}},
      {"ends are out of bounds", "Slice", {line, four, IntList({5}), zero}},
      {"ends are out of bounds", "Slice", {line, zero, four, zero, IntList({-1})}},
      {"axes are out of bounds", "Slice", {line, zero, four, IntList({1})}},
      {"one entry per axis", "Slice", {line, zero, four, IntList({0, 0})}},
      {"one entry per axis", "Slice", {line, zero, four, zero, IntList({1, 1})}},
      {"one entry per axis", "Slice", {line}, {{"starts", {0}}, {"ends", {4}}}},
      {"steps should not be 0", "Slice", {line, zero, four, zero, zero}},
      {"axis -3 is named more than once",
       "Slice",
       {kInput, IntList({0, 0}), IntList({1, 1}), IntList({1, -3})}},
      {"axis must be in the range", "Reverse", {line, IntList({1})}},
      {"axis -2 is named more than once", "Reverse", {kInput, IntList({2, -2})}},
      {"should be a list", "Reverse", {line, Ints({}, {0})}},
      {"larger than 0, but got 0", "StridedSlice", {line, four, four}},
      {"cannot be 0", "StridedSlice", {line, zero, four, zero}},
      {"'0': 4, is out of bound", "StridedSlice", {line, four, four}, {{"shrink_axis_mask", 1}}},
      {"size[0] in [0, 3]", "StridedSlice", {line, IntList({1}), four}, {{"slice", true}}},
      {"Only one entry may be an ellipsis",
       "StridedSlice",
       {line, IntList({0, 0}), IntList({1, 1})},
       {{"ellipsis_mask", 0b11}}},
      {"takes no ellipsis_mask",
       "StridedSlice",
       {line, zero, four},
       {{"slice", true}, {"ellipsis_mask", 1}}},
      {"A new axis has no place",
       "StridedSlice",
       {kInput, zero, four},
       {kNhwcModel, {"new_axis_mask", 0b10}}},
      {"index is out of bound: 4", "Gather", {line, four}},
      {"index is out of bound: -1", "Gather", {line, IntList({-1})}},
      {"Invalid shape", "Tile", {line, IntList({-1})}},
      {"Invalid shape", "Tile", {line, IntList({INT_MAX})}},
      {"do not suit", "Select", {Bools({3}, {1, 0, 1}), line, line}},
      {"do not suit", "Select", {Bools({2}, {1, 0}), line, Counting({2})}},
      {"axis >= 0", "OneHot", {line}, {{"depth", 2}, {"axis", -2}}},
      {"[3] vs [4]", "Stack", {line, Counting({3})}},
      {"output size not equal", "Unstack", {line}},
  });
}

}  // namespace
}  // namespace vexa::test
