// The operators that change or report a shape.
#include "tests/vexa/ops/plain_loops.h"

namespace vexa::test {
namespace {

// Dimensions are read in the model's order. The input counts there as {1, 1, 1, 6}, so {0, -1, 1,
// 3} copies the 1, infers 6 / 3 = 2 and is stored as {1, 3, 2, 1}. Unsqueeze inserts its axes in
// the order given: 2, then 0, makes {1, 2, 3, 1}, where sorted axes would make {1, 2, 1, 3}.
// Squeeze passes over a named axis whose extent is not 1.
TEST(Reshapes, KeepTheElementsUnderAnotherShape) {
  const TestTensor input = Counting({1, 6, 1, 1});
  ExpectOutputs({
      {"Reshape", {input}, {{"dim", {0, -1, 1, 3}}, kNhwcModel}, Counting({1, 3, 2, 1})},
      {"ExpandDims", {Counting({2, 3})}, {{"axis", -1}}, Counting({2, 3, 1})},
      {"ExpandDims", {IntList({4, 5})}, {{"T", DT_INT32}}, Ints({1, 2}, {4, 5})},
      {"Unsqueeze", {Counting({2, 3})}, {{"axis", {2, 0}}}, Counting({1, 2, 3, 1})},
      {"Squeeze", {input}, {{"axis", {1, 2}}}, Counting({1, 6, 1})},
      {"Squeeze", {input}, {{"axis", {1, 2}}, kNhwcModel}, Counting({1, 6})},
      {"Squeeze", {Counting({2, 0, 1})}, {}, Counting({2, 0})},
      {"NonlocalReshape",
       {Counting({1, 2, 6, 1}), Counting({5, 5, 2, 3})},
       {},
       Counting({1, 2, 2, 3})},
  });
}

TEST(Reshapes, ShareTheirInputsMemoryAndKeepItAlive) {
  TestGraph graph;
  graph.Input("input", Counting({2, 3}));
  graph.Op("AddN", {"input", "input"}, {"twice"}, {}, {{2, 3}});
  graph.Op("Reshape", {"twice"}, {"view"}, {{"dim", {3, 2}}}, {{3, 2}});
  graph.Op("AddN", {"input"}, {"once"}, {}, {{2, 3}});  // would overwrite a block that was let go
  // Reads the view after "once" has been written, so the shared block must outlive its first name,
  // "twice".
  graph.Op("AddN", {"view", "once"}, {"output"}, {}, {{3, 2}});
  graph.Output("output");
  CpuRig rig;
  ASSERT_EQ(rig.Load(graph), VexaStatus());
  ASSERT_EQ(rig.Run(), VexaStatus());
  EXPECT_EQ(rig.workspace().GetTensor("view")->raw_data(),
            rig.workspace().GetTensor("twice")->raw_data());
  // Twice the input plus the input is 3 * i. Had "once" overwritten the shared block, the last
  // element would be 10, not 15.
  EXPECT_EQ(rig.Get("output"), Floats({3, 2}, {0, 3, 6, 9, 12, 15}));
}

TEST(Shapes, AreReportedInTheRightOrder) {
  const TestTensor image = Counting({1, 3, 9, 8});
  // Kernels of 3 and strides of 2 on 9 rows and 8 columns. The default padding gives 9 / 2 rounded
  // up, 5, and 4; padding 0 gives (9 - 3) / 2 + 1 = 4 and 3. The padding_values are totals for an
  // axis: (8 + 4 - 3) / 2 + 1 = 5 columns.
  const Arg strides = {"strides", {2, 2}}, kernels = {"kernels", {32, 3, 3, 3}};
  ExpectOutputs(
      {
          {"Shape", {image}, {kNhwcModel}, IntList({1, 9, 8, 3})},
          {"Shape", {image}, {}, IntList({1, 3, 9, 8})},
          {"InferConv2dShape", {image}, {kernels, strides, kNhwcModel}, IntList({1, 32, 5, 4})},
          {"InferConv2dShape",
           {image},
           {kernels, strides, kNhwcModel, {"padding", 0}},
           IntList({1, 32, 4, 3})},
          {"InferConv2dShape",
           {image},
           {kernels, strides, kNhwcModel, {"padding", 2}},
           IntList({1, 32, 6, 5})},
          {"InferConv2dShape",
           {Counting({1, 9, 8, 3})},
           {kernels, strides, {"padding_values", {2, 4}}},
           IntList({1, 5, 5, 32})},
      },
      {.input_format = DataFormat::NCHW});
  // A scalar has no dimensions to list, and the result is a scalar 0, not an empty list.
  ExpectOutputs({{"Shape", {Counting({})}, {}, Ints({}, {0})}});
}

TEST(Shapes, MustHoldTheElementsThatThereAre) {
  const TestTensor input = Counting({2, 3, 4});
  // -2 * -12 is 24, the right count, so the sign needs a check of its own. A 0 copies the input's
  // dimension at its place, and a fourth one has none to copy. Nothing can be inferred beside an
  // extent of 0, since any size would fit.
  ExpectRefused({
      {"Only one input size", "Reshape", {input}, {{"dim", {-1, -1}}}},
      {"not match", "Reshape", {input}, {{"dim", {5, -1}}}},
      {"not match", "Reshape", {input, IntList({5, 5})}},
      {"non-negative: -2", "Reshape", {input, IntList({-2, -12})}},
      {"out of input dims", "Reshape", {input}, {{"dim", {0, 0, 0, 0}}}},
      {"Cannot infer", "Reshape", {Counting({0, 2})}, {{"dim", {0, -1}}}},
      {"not match", "NonlocalReshape", {input, Counting({1, 1, 5, 1})}},
      {"out of bound: 4", "ExpandDims", {input}, {{"axis", 4}}},
      {"out of bound: 4", "Unsqueeze", {input}, {{"axis", {4}}}},
      {"non-negative: 0", "Fill", {IntList({2, 0}), Counting({})}},
      {"no value", "Fill", {IntList({2}), Counting({0})}},
      {"different number",
       "InferConv2dShape",
       {Counting({1, 3, 9, 8})},
       {{"kernels", {1, 3, 1, 1}}}},
      {"OIHW", "InferConv2dShape", {Counting({1, 3, 9, 8})}, {{"kernels", {3, 3}}}},
      {"Unsupported padding type: 7",
       "InferConv2dShape",
       {Counting({1, 3, 9, 8})},
       {{"kernels", {1, 8, 1, 1}}, {"padding", 7}}},
  });
}

}  // namespace
}  // namespace vexa::test
