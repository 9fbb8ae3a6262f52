/*
 * Adapts small graphs to the CPU or to a fake GPU and compares the operators that result as lines
 * of text; the operators themselves are not run. The fixture's registry says which runtime has
 * which operator. A test adds its operators in running order, names the graph's outputs if it
 * needs them, and then calls Adapt, which leaves the whole result in adapted_ for closer checks.
 * The names of inserted tensors tell how they were made: a suffix gives the memory type or the
 * order of the transpose.
 */
#include <gmock/gmock.h>

#include "tests/vexa/core/fake_gpu_runtime.h"
#include "tests/vexa/support/cpu_rig.h"
#include "vexa/core/adapter/net_def_adapter.h"

namespace vexa::test {
namespace {

using enum DataFormat;
using testing::ElementsAre;

class AdapterTest : public testing::Test {
 protected:
  AdapterTest() {
    for (const char* type : {"Light", "Conv2D", "CpuOnly"})
      registry_.Register(type, RT_CPU, DT_FLOAT, {});
    // CpuOnly is left out here, so a graph adapted to the GPU has to come back to the CPU for it.
    for (const char* type : {"Light", "Conv2D"}) registry_.Register(type, RT_OPENCL, DT_FLOAT, {});
    graph_.Input("x", Counting(kShape), NHWC);
  }

  // The reference points into graph_, so a change made through it shows in the next Adapt.
  OperatorDef& Add(const char* type, const Names& inputs, const char* output,
                   DataType dtype = DT_FLOAT, DataFormat format = AUTO) {
    return graph_.Op(type, inputs, {output}, {{"T", dtype}, {"data_format", format}}, {kShape});
  }

  // One line per operator.
  Names Adapt(Runtime* target) {
    // A test may adapt its graph several times, and each result has to start empty.
    adapted_.Clear();
    const NetDefAdapter adapter(&registry_, &rig_.workspace());
    EXPECT_TRUE(adapter.AdaptNetDef(graph_.net, target, rig_.runtime(), &adapted_).ok());
    Names lines;
    for (const OperatorDef& op : adapted_.op()) {
      lines.push_back(MakeString(op.device_type() == RT_CPU ? "cpu " : "gpu ", op.type(),
                                 op.input(), " -> ", op.output(0)));
    }
    return lines;
  }

  const Shape kShape = {1, 8, 6, 3};
  FakeGpuRuntime gpu_;
  CpuRig rig_;
  OpRegistry registry_;
  TestGraph graph_;
  NetDef adapted_;
};

TEST_F(AdapterTest, TheCpuComputesInFloatAndNchwAndSharesItsTransposes) {
  Add("Light", {"x"}, "a", DT_HALF).add_output_type(DT_HALF);
  // Both "b" and "c" want "a" in NHWC while it is computed in NCHW, yet only one transpose is
  // expected.
  Add("Light", {"a"}, "b", DT_FLOAT, NHWC);
  Add("Light", {"a", "b"}, "c", DT_FLOAT, NHWC);
  EXPECT_THAT(Adapt(rig_.runtime()),
              ElementsAre("cpu Light[x] -> a", "cpu Transpose[a] -> a_data_format_[0, 2, 3, 1]",
                          "cpu Light[a_data_format_[0, 2, 3, 1]] -> b",
                          "cpu Light[a_data_format_[0, 2, 3, 1], b] -> c"));
  // The input was declared as {1, 8, 6, 3} in NHWC, and the adapted graph declares it in NCHW.
  EXPECT_THAT(adapted_.input_info(0).dims(), ElementsAre(1, 3, 8, 6));
  EXPECT_EQ(adapted_.op(0).output_type(0), DT_FLOAT);
  EXPECT_THAT(NetDefAdapter::DebugString(adapted_),
              testing::StartsWith("\n{\n  name: a\n  type: Light\n  runtime: CPU\n"
                                  "  data type: DT_FLOAT\n  data format: NCHW\n"
                                  "  memory type: CPU_BUFFER\n  inputs: [x, ]\n  outputs: [a, ]\n"
                                  "  output shapes: [(1,3,8,6,) ]\n}"));
}

TEST_F(AdapterTest, AGraphLeavesTheGpuWhereItMustAndReturnsForAFilter) {
  Add("Light", {"x"}, "a", DT_HALF);
  Add("CpuOnly", {"a"}, "b", DT_HALF);
  // The GPU has a Light too, but this one is expected to stay on the CPU, where its input is. The
  // Conv2D after it goes back to the GPU.
  Add("Light", {"b"}, "c", DT_HALF);
  Add("Conv2D", {"c"}, "d", DT_HALF);
  graph_.Output("d");
  graph_.Output("c");
  EXPECT_THAT(Adapt(&gpu_),
              ElementsAre("gpu BufferTransform[x] -> x_mem_type_2", "gpu Light[x_mem_type_2] -> a",
                          "gpu BufferTransform[a] -> a_mem_type_1",
                          "cpu Transpose[a_mem_type_1] -> a_mem_type_1_data_format_[0, 3, 1, 2]",
                          "cpu CpuOnly[a_mem_type_1_data_format_[0, 3, 1, 2]] -> b",
                          "cpu Light[b] -> c", "cpu Transpose[c] -> c_data_format_[0, 2, 3, 1]",
                          "gpu BufferTransform[c_data_format_[0, 2, 3, 1]] -> "
                          "c_data_format_[0, 2, 3, 1]_mem_type_2",
                          "gpu Conv2D[c_data_format_[0, 2, 3, 1]_mem_type_2] -> d_mem_type_1",
                          "gpu BufferTransform[d_mem_type_1] -> d"));
  EXPECT_EQ(OpDataType(adapted_.op(0)), DT_HALF);
  // This transform hands "a" to the CPU, which computes in float, so it already converts from
  // half.
  EXPECT_EQ(OpDataType(adapted_.op(2)), DT_FLOAT);
  // Operator 5 is the Light that writes "c", the one kept on the CPU although the GPU could run
  // it.
  EXPECT_TRUE(ProtoArgHelper::GetOptionalArg(adapted_.op(5), IsFallbackTagName(), false));
}

TEST_F(AdapterTest, InsertedTensorsNeverShareAName) {
  Add("Light", {"x"}, "a", DT_FLOAT, NHWC);
  // This output takes the very name that the image of "x" would get, so the inserted images move
  // on to _2 and _3. There are two of them because the readers of "x" differ in data type.
  Add("Light", {"x"}, "x_mem_type_2", DT_HALF, NHWC);
  Add("CpuOnly", {"a"}, "b", DT_FLOAT, NHWC);
  // As an output of the graph, "a" must be the name of the final buffer, so the operator writes
  // its image under another name.
  graph_.Output("a");
  EXPECT_THAT(Adapt(&gpu_), ElementsAre("gpu BufferTransform[x] -> x_mem_type_2_2",
                                        "gpu Light[x_mem_type_2_2] -> a_mem_type_1_2",
                                        "gpu BufferTransform[x] -> x_mem_type_2_3",
                                        "gpu Light[x_mem_type_2_3] -> x_mem_type_2",
                                        "gpu BufferTransform[a_mem_type_1_2] -> a_mem_type_1",
                                        "cpu CpuOnly[a_mem_type_1] -> b",
                                        "gpu BufferTransform[a_mem_type_1_2] -> a"));
}

TEST_F(AdapterTest, AFilterFromAnImageIsBroughtIntoOihwOrder) {
  registry_.Register(OpConditionBuilder("Conv2D")
                         .SetInputsDataFormatSelector([](auto*) {
                           // One format for each input, in order: the image, then the filter.
                           return std::vector{NHWC, OIHW};
                         })
                         .SetInputMemoryTypeSetter([](OpConditionContext* context) {
                           context->SetInputOpenCLBufferType(1, DW_CONV2D_FILTER);
                         }));
  Add("Light", {"x"}, "f");
  OperatorDef& conv = Add("Conv2D", {"x", "f"}, "y");
  const Names lines = Adapt(&gpu_);
  ASSERT_EQ(lines.size(), 6);
  // With no framework named, the filter counts as height, width, input, output: axes 3, 2, 0, 1 of
  // that are OIHW.
  EXPECT_EQ(lines[3], "cpu Transpose[f__mem_type__1] -> f_data_format_[3, 2, 0, 1]");
  EXPECT_EQ(ProtoArgHelper::GetOptionalArg(adapted_.op(4), "content_type", -1), DW_CONV2D_FILTER);
  EXPECT_EQ(adapted_.op(5).input(0), "x_mem_type_2");  // the plain image that "Light" reads too

  // For PYTORCH the same image counts as output, height, width, input, so OIHW is axes 0, 3, 1, 2.
  // CAFFE is refused.
  ProtoArgHelper::SetProtoArg(&conv, "framework_type", PYTORCH);
  EXPECT_EQ(Adapt(&gpu_)[3], "cpu Transpose[f__mem_type__1] -> f_data_format_[0, 3, 1, 2]");
  ProtoArgHelper::SetProtoArg(&conv, "framework_type", CAFFE);
  EXPECT_THROW(Adapt(&gpu_), StatusError);
}

}  // namespace
}  // namespace vexa::test
