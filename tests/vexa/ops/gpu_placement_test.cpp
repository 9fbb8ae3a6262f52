// Which operators the device placers let onto the GPU.
#include "tests/vexa/support/cpu_rig.h"

namespace vexa::test {
namespace {

TEST(GpuPlacement, KeepsOnTheCpuWhatTheGpuKernelsCannotTake) {
  // These are the shapes known from the model. "unknown" has an entry with no dimensions, while
  // "vector" has no entry at all and can be found only as a tensor in the workspace.
  const OpConditionContext::TensorShapeMap shapes = {{"four", {1, 8, 8, 4}},
                                                     {"two", {1, 8, 8, 2}},
                                                     {"unknown", {}},
                                                     {"matrix", {8, 4}},
                                                     {"cube", {1, 8, 8}}};
  const Shape image = {1, 8, 8, 4}, cube = {8, 8, 4};
  const Arg nhwc = {"has_data_format", 1}, dim = {"dim", image};
  const Arg plain_nhwc = {"data_format", DataFormat::NHWC};  // "has_data_format" is 0
  struct Case {
    bool on_gpu;
    std::string type;
    Names inputs;
    Args args;
    std::vector<Shape> output_shapes;
  };
  // A placement often turns on the output shape or on channels filling groups of four.
  // Concatenating 4, 4 and 2 channels is refused, while 2 and 2 passes, as does a third input of
  // unknown shape. Sixteen channels shuffled in 4 groups leave 4 per group and pass; 8 groups
  // leave 2 and do not. A group count of 0 must be refused before anything is divided by it. Cases
  // without output shapes are let through even where the same operator would otherwise be refused.
  const Case cases[] = {
      {true, "Activation", {"four"}, {}, {}},
      {true, "Activation", {"four"}, {nhwc, {"activation", "RELU"}}, {image}},
      {false, "Activation", {"four"}, {{"activation", "RELU"}}, {image}},
      {false, "BiasAdd", {"four", "vector"}, {nhwc}, {cube}},
      {true, "Softmax", {"four"}, {}, {{8, 4}}},
      {false, "Softmax", {"four"}, {}, {cube}},
      {true, "Eltwise", {"four", "vector"}, {}, {image}},
      {false, "Eltwise", {"four", "matrix"}, {}, {image}},
      {true, "Eltwise", {"four", "cube"}, {plain_nhwc}, {image}},
      {false, "Eltwise", {"four", "cube"}, {}, {image}},
      {false, "Eltwise", {"four", "matrix"}, {plain_nhwc}, {image}},
      {true, "Concat", {"two", "two"}, {nhwc}, {image}},
      {true, "Concat", {"four", "four", "unknown"}, {nhwc}, {image}},
      {false, "Concat", {"four", "four", "two"}, {nhwc}, {image}},
      {false, "Concat", {"two", "two"}, {nhwc, {"axis", -1}}, {image}},
      {true, "Concat", {"four", "four", "two"}, {{"axis", -1}}, {}},
      {true, "GroupNorm", {"four"}, {{"group_num", 16}}, {{1, 8, 8, 64}}},
      {false, "GroupNorm", {"four"}, {}, {{1, 8, 8, 64}}},
      {false, "GroupNorm", {"four"}, {{"group_num", 0}}, {image}},
      {true, "ChannelShuffle", {"four"}, {{"group", 4}}, {{1, 8, 8, 16}}},
      {false, "ChannelShuffle", {"four"}, {{"group", 8}}, {{1, 8, 8, 16}}},
      {false, "ChannelShuffle", {"four"}, {{"group", 0}}, {image}},
      {true,
       "ExtractImagePatches",
       {"four"},
       {{"kernels", {3, 3}}, {"strides", {1, 1}}},
       {{1, 8, 8, 36}}},
      {true, "ExtractImagePatches", {"two"}, {{"kernels", {2, 2}}}, {{1, 8, 8, 8}}},
      {false, "ExtractImagePatches", {"four"}, {{"kernels", {2, 2}}}, {{8, 8, 16}}},
      {true, "Reduce", {"four"}, {{"axis", {1, 2}}, {"keepdims", true}}, {image}},
      {false, "Reduce", {"four"}, {{"axis", {1, 2}}}, {image}},
      {false, "Reduce", {"unknown"}, {{"axis", {1, 2}}, {"keepdims", true}}, {image}},
      {true, "Reshape", {"four", "vector"}, {dim}, {image}},
      {false, "Reshape", {"four", "unknown"}, {dim, {"data_format", DataFormat::NHWC}}, {image}},
      {true, "Reshape", {"four"}, {dim, {"data_format", DataFormat::NHWC}}, {image}},
      {false, "Reshape", {"four"}, {dim}, {image}},
      {false, "InferConv2dShape", {"four"}, {}, {{4}}},
      {false, "NonlocalReshape", {"four", "two"}, {}, {image}},
      {true, "Split", {"four"}, {}, {image}},
      {true, "Split", {"four"}, {}, {{1, 8, 8, 2}}},
      {true, "Split", {"four"}, {{"axis", 1}}, {{1, 4, 8, 4}}},
      {true, "Split", {"four"}, {{"axis", -4}}, {image}},
      {false, "Split", {"four"}, {{"axis", 4}}, {image}},
      {false, "Split", {"four"}, {}, {cube}},
  };
  // One rig serves all the cases, because they only query the placers and run no operator.
  CpuRig rig;
  for (const auto& [name, shape] :
       {std::pair{"vector", Shape{4}}, {"matrix", {8, 4}}, {"cube", {1, 8, 8}}}) {
    // The tensor has to be set before it can be looked up and marked as a weight. "matrix" and
    // "cube" therefore exist both here and in the shape map.
    rig.Set(name, Counting(shape));
    rig.workspace().GetTensor(name)->SetIsWeight(true);
  }
  for (const auto& [on_gpu, type, inputs, args, output_shapes] : cases) {
    TestGraph graph;
    // The definition is a reference obtained from the graph, and the context takes its address, so
    // the graph has to live until the query below is done.
    const OperatorDef& def = graph.Op(type, inputs, {"output"}, args, output_shapes);
    OpConditionContext context(&rig.workspace(), &shapes, &def, rig.runtime());
    // Asks whether the GPU is among the runtimes offered, not whether it is the only one. The
    // trace prints the type, inputs and output shapes, as the cases have no names.
    EXPECT_EQ(rig.ops().AvailableRuntimes(type, &context).contains(RT_OPENCL), on_gpu)
        << MakeString(type, inputs, output_shapes);
  }
}

}  // namespace
}  // namespace vexa::test
