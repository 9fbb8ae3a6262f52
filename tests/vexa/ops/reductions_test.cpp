#include <climits>

#include "tests/vexa/ops/plain_loops.h"
#include "vexa/ops/common/reduce_base.h"

namespace vexa::test {
namespace {

using ops::ReduceType;

TestTensor PlainReduce(const TestTensor& input, const Shape& axes, ReduceType type) {
  Shape kept = input.shape, group(kept.size(), 1);
  for (const index_t axis : axes) std::swap(kept[axis], group[axis]);
  const Indexed x(input);
  return Tabulate(kept, [&](const Shape& first) {
    double sum = 0, product = 1, least = x(first), most = x(first);
    for (Shape index : IndicesOf(group)) {
      std::ranges::transform(index, first, index.begin(), std::plus());
      sum += x(index);
      product *= x(index);
      least = std::min(least, x(index));
      most = std::max(most, x(index));
    }
    return std::array{sum / ElementCount(group), least, most, product, sum}[static_cast<int>(type)];
  });
}

TEST(Reduce, MatchesAPlainLoopForEverySetOfAxes) {
  for (const Shape& shape : {Shape{2, 3, 4, 5}, {3, 1, 2, 1}}) {
    const TestTensor input = RandomFloats(shape, 1, 0.5f, 1.5f);
    for (int set = 1; set < 16; ++set) {
      Shape axes;
      for (int axis = 0; axis < 4; ++axis) {
        if (set >> axis & 1) axes.push_back(axis);
      }
      for (int type = 0; type < 5; ++type) {
        EXPECT_TRUE(Near(
            RunOp("Reduce", {input}, {{"axis", axes}, {"reduce_type", type}, {"keepdims", true}}),
            PlainReduce(input, axes, static_cast<ReduceType>(type))))
            << MakeString(shape, axes, type);
      }
    }
  }
}

TEST(Reduce, TranslatesAxesAndKeepsToIntegerRules) {
  const Arg ints = {"T", DT_INT32}, sum = {"reduce_type", ReduceType::SUM};
  ExpectOutputs({
      {"Reduce",
       {Counting({1, 2, 1, 3})},
       {{"axis", {-1}}, kNhwcModel, sum},
       Floats({1, 1, 3}, {3, 5, 7})},
      {"Reduce", {Counting({2, 0})}, {{"axis", {1}}, sum}, Floats({2}, {0, 0})},
      {"Reduce", {IntList({-1, -2})}, {ints}, Ints({}, {-1})},
      {"Reduce", {IntList({INT_MAX, 1})}, {ints, sum}, Ints({}, {INT_MIN})},
  });
}

// A float sum depends on its order. 1 is lost beside 1e8, so the order shows in the result: a view
// that begins with a reduced axis takes its later reduced axis in the outer loop, any other view
// its earlier one.
TEST(Reduce, AddsAGroupInTheOrderOfItsView) {
  const Arg sum = {"reduce_type", ReduceType::SUM};
  const auto cancelling = [](const Shape& shape, std::initializer_list<index_t> at) {
    std::vector<float> values(ElementCount(shape), 0.0f);
    const std::array<float, 4> terms = {1e8f, 1, -1e8f, 1};
    for (size_t i = 0; const index_t position : at) values[position] = terms[i++];
    return Floats(shape, values);
  };
  ExpectOutputs({
      {"Reduce",
       {cancelling({2, 2, 2}, {0, 1, 4, 5})},
       {{"axis", {0, 2}}, sum},
       Floats({2}, {2, 0})},
      {"Reduce",
       {cancelling({2, 2, 2, 2}, {0, 1, 4, 5})},
       {{"axis", {1, 3}}, sum},
       Floats({2, 2}, {1, 0, 0, 0})},
  });
}

TEST(ArgMax, FindsTheBestAlongAnAxisOrInABatchEntry) {
  const TestTensor scores = Floats({2, 3, 1, 2}, {1, 9, 5, 2, 5, 7, 8, 0, 3, 4, 6, 0});
  const Arg caffe = {"framework_type", CAFFE}, two = {"top_k", 2}, values = {"out_val", true};
  ExpectOutputs({
      {"ArgMax", {scores}, {}, Ints({1, 3, 1, 2}, {1, 0, 0, 1, 1, 0})},
      {"ArgMax", {scores, Ints({}, {-3})}, {{"keepdims", false}}, Ints({2, 1, 2}, {2, 0, 0, 1})},
      {"ArgMax", {scores}, {{"axis", 1}, {"argmin", true}}, Ints({2, 1, 1, 2}, {0, 1, 1, 0})},
      {"ArgMax",
       {scores},
       {caffe, {"axis", 1}, two, values},
       Floats({2, 2, 1, 2}, {5, 9, 5, 7, 8, 4, 6, 0})},
      {"ArgMax", {scores}, {caffe, two}, Ints({2, 1, 2, 1}, {1, 5, 0, 4})},
      {"ArgMax", {scores}, {caffe, two, values}, Floats({2, 2, 2, 1}, {1, 5, 9, 7, 0, 4, 8, 6})},
  });
}

TEST(Sums, AddAlongTheModelsAxisAndOverGroups) {
  ExpectOutputs({
      {"Cumsum",
       {Counting({1, 3, 1, 2})},
       {{"axis", 3}, kNhwcModel, {"reverse", true}, {"exclusive", true}},
       Floats({1, 3, 1, 2}, {6, 8, 4, 5, 0, 0})},
      {"SumGroup", {Counting({2, 5}), IntList({1, 3})}, {}, Floats({2, 2}, {0, 6, 5, 21})},
  });
}

TEST(Reductions, RefuseWhatLiesOutsideTheInput) {
  const TestTensor input = Counting({2, 4});
  ExpectRefused({
      {"Axis is over range.", "Reduce", {input}, {{"axis", {-2}}}},
      {"data reshape size: 5", "Reduce", {Counting({2, 2, 2, 2, 2})}, {{"axis", {0, 2, 4}}}},
      {"not implemented", "Reduce", {input}, {{"reduce_type", 9}}},
      {"no elements", "Reduce", {Counting({2, 0})}, {{"axis", {1}}}},
      {"axis is out of bound", "ArgMax", {input, Ints({}, {2})}},
      {"scalar axis", "ArgMax", {input, IntList({0})}},
      {"no room for top_k", "ArgMax", {input}, {{"top_k", 2}}},
      {"top_k is out of bound", "ArgMax", {input}, {{"top_k", 5}, {"framework_type", CAFFE}}},
      {"Input 1: [7], size: 7", "AddN", {input, Counting({7})}},
      {"[-2, 2], but got 2", "Cumsum", {input}, {{"axis", 2}}},
      {"over-ranged:5<=4", "SumGroup", {input, IntList({2, 3})}},
      {"should be > 0", "SumGroup", {input, IntList({-1, 3})}},
  });
}

}  // namespace
}  // namespace vexa::test
