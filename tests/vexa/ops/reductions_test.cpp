#include <climits>
#include <cmath>
#include <random>

#include "tests/vexa/ops/plain_loops.h"
#include "vexa/ops/common/reduce_base.h"

namespace vexa::test {
namespace {

using ops::ReduceType;

// Integer sums and products wrap in 32 bits, and an integer mean truncates toward zero.
TestTensor PlainReduce(const TestTensor& input, const Shape& axes, ReduceType type,
                       bool keep_dims = true) {
  Shape kept = input.shape, group(kept.size(), 1);
  for (const index_t axis : axes) std::swap(kept[axis], group[axis]);
  const bool ints = input.dtype == DT_INT32;
  const Indexed x(input);
  std::vector<double> results;
  for (const Shape& first : IndicesOf(kept)) {
    double sum = 0, product = 1, least = x(first), most = x(first);
    uint32_t wrapped_sum = 0, wrapped_product = 1;
    for (Shape index : IndicesOf(group)) {
      std::ranges::transform(index, first, index.begin(), std::plus());
      sum += x(index);
      product *= x(index);
      least = std::min(least, x(index));
      most = std::max(most, x(index));
      if (ints) {  // a float, NaN among them, has no integer to wrap
        wrapped_sum += static_cast<uint32_t>(static_cast<int32_t>(x(index)));
        wrapped_product *= static_cast<uint32_t>(static_cast<int32_t>(x(index)));
      }
    }
    if (ints) {
      sum = static_cast<int32_t>(wrapped_sum);
      product = static_cast<int32_t>(wrapped_product);
    }
    const double mean = ints ? std::trunc(sum / ElementCount(group)) : sum / ElementCount(group);
    results.push_back(std::array{mean, least, most, product, sum}[static_cast<int>(type)]);
  }

  Shape shape;
  for (index_t axis = 0; axis < std::ssize(kept); ++axis) {
    if (keep_dims || std::ranges::count(axes, axis) == 0) shape.push_back(kept[axis]);
  }
  return ints ? Ints(shape, std::vector<int32_t>(results.begin(), results.end()))
              : Floats(shape, std::vector<float>(results.begin(), results.end()));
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

// Beyond four segments the view has a loop of its own. The floats hold a NaN that begins a group
// and one that comes later in another; the integers span their range, so that sums and products
// wrap.
TEST(Reduce, MatchesAPlainLoopForViewsOfFiveSegmentsAndMore) {
  const auto ints = [](const Shape& shape) {
    std::mt19937 random(1);
    std::uniform_int_distribution<int32_t> any(INT_MIN, INT_MAX);
    std::vector<int32_t> values(ElementCount(shape));
    for (int32_t& value : values) value = any(random);
    return Ints(shape, values);
  };
  const auto floats = [](const Shape& shape) {
    std::vector<float> values = RandomFloats(shape, 1, 0.5f, 1.5f).values();
    values.front() = values.back() = NAN;
    return Floats(shape, values);
  };
  const struct {
    Shape shape, axes;
  } views[] = {
      {{2, 3, 2, 3, 2}, {0, 2, 4}},     // reduced, kept, reduced, kept, reduced
      {{2, 3, 2, 3, 2}, {1, 3}},        // kept first
      {{2, 3, 2, 3, 2, 3}, {0, 2, 4}},  // six segments
      {{3, 2, 3, 2, 3, 2}, {1, 3, 5}},  // six, kept first
      {{2, 1, 3, 2, 3, 2}, {0, 3, 5}},  // a kept axis of extent 1 joins the reduced one before
      {{2, 2, 2, 2, 2, 2, 2}, {0, 2, 4, 6}},
  };
  for (const auto& [shape, axes] : views) {
    for (const TestTensor& input : {floats(shape), ints(shape)}) {
      const Arg dtype = {"T", input.dtype};
      for (int type = 0; type < 5; ++type) {
        for (const bool keep_dims : {true, false}) {
          const Args args = {{"axis", axes}, {"reduce_type", type}, {"keepdims", keep_dims}, dtype};
          EXPECT_TRUE(Near(RunOp("Reduce", {input}, args, {.threads = 3}),
                           PlainReduce(input, axes, static_cast<ReduceType>(type), keep_dims),
                           input.dtype == DT_INT32 ? 0 : 1e-5))
              << MakeString(shape, " over ", axes, input.dtype == DT_INT32 ? ", int32" : ", float",
                            ", type ", type, keep_dims ? ", keepdims" : "");
        }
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
// of up to four segments that begins with a reduced axis takes its later reduced axis in the outer
// loop, any other such view its earlier one, and a longer view visits its reduced indices in
// row-major order.
TEST(Reduce, AddsAGroupInTheOrderOfItsView) {
  const Arg sum = {"reduce_type", ReduceType::SUM};
  const auto cancelling = [](const Shape& shape, std::initializer_list<index_t> at) {
    std::vector<float> values(ElementCount(shape), 0.0f);
    const std::array<float, 4> terms = {1e8f, 1, -1e8f, 1};
    for (size_t i = 0; const index_t position : at) values[position] = terms[i++ % terms.size()];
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
      // Each other nesting of the three reduced segments gives one group or the other another sum.
      {"Reduce",
       {cancelling({2, 2, 2, 2, 2}, {0, 1, 4, 5, 2, 3, 18, 6})},
       {{"axis", {0, 2, 4}}, sum},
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
      {"Unknown reduce type: 9", "Reduce", {input}, {{"reduce_type", 9}}},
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
