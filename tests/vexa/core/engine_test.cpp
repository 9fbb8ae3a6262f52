/*
 * Takes whole engines from a graph to their outputs, mostly with graphs of transposes, whose
 * results the tests can work out with Permuted. SwapGraph and WeightGraph build the graphs, and
 * either EngineRig or a test's own VexaEngine loads and runs them. An engine must be initialized
 * once before it runs, and it keeps its inputs between runs. The tests cover layouts and sizes,
 * refused calls and models, damaged bytes, the ways to load a model, chains of graphs, and memory
 * shared between engines.
 */
#include <gmock/gmock.h>

#include <fstream>
#include <functional>
#include <random>

#include "tests/vexa/support/engine_rig.h"
#include "vexa/core/proto/arg_helper.h"
#include "vexa/libvexa/engines/flow_wiring.h"
#include "vexa/utils/string_util.h"

namespace vexa::test {
namespace {

using enum DataFormat;
using testing::HasSubstr;

// Height, width and channels all differ, so a wrong permutation shows in the shape as well as in
// the values.
const TestTensor kImage = Counting({1, 4, 5, 3});
// Has to follow kImage, since globals of one file are initialized in the order of their
// definitions.
const TestTensor kSwapped = Permuted(kImage, {0, 2, 1, 3});

// Swaps the height and the width of an NHWC image, on NCHW data.
TestGraph SwapGraph(const std::string& in = "in", const std::string& out = "out",
                    const TestTensor& image = kImage) {
  const Shape swapped = TransposeShape(image.shape, {0, 2, 1, 3});
  TestGraph graph;
  graph.Input(in, image, NHWC);
  // The dims swap the last two axes of NCHW data, while the output shape is given in NHWC: {1, 4,
  // 5, 3} becomes {1, 5, 4, 3}.
  graph.Op("Transpose", {in}, {out}, {{"dims", {0, 1, 3, 2}}, {"data_format", AUTO}}, {swapped});
  graph.Output(out, swapped, NHWC);
  return graph;
}

// Its output is its one weight, transposed.
TestGraph WeightGraph(const TestTensor& weight) {
  TestGraph graph;
  graph.Weight("w", weight);
  graph.Op("Transpose", {"w"}, {"out"}, {{"dims", {1, 0}}}, {{2, 2}});
  graph.Output("out", {2, 2});
  return graph;
}

TestTensor RunForOutput(VexaEngine& engine, const VexaTensorMap& inputs, const Shape& room,
                        DataFormat format = NONE) {
  // The random filling keeps an output that was never written from passing. The room may be larger
  // than the result, as the engine sets the shape of what it wrote.
  VexaTensorMap outputs = {{"out", ToVexaTensor(RandomFloats(room), format)}};
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
  EXPECT_EQ(engine.Run(inputs, &outputs), VexaStatus());
  return ValueOf(outputs["out"]);
}

TEST(Engine, TakesAndGivesEitherLayoutAtAnySize) {
  EngineRig rig(SwapGraph());
  ASSERT_TRUE(rig.Init().ok());
  VexaEngine& engine = rig.engine();
  EXPECT_THAT(engine.GetRuntimeTypes(), testing::ElementsAre(RT_CPU));
  const Shape room = {1, 9, 9, 3};
  const TestTensor larger = Counting({1, 7, 9, 3});
  EXPECT_EQ(RunForOutput(engine, {{"in", ToVexaTensor(kImage, NHWC)}}, room, NHWC), kSwapped);
  // With no inputs given, the engine runs again on those of the run before, here still kImage.
  EXPECT_EQ(RunForOutput(engine, {}, room, NCHW), Permuted(kSwapped, kNhwcToNchw));
  // The image is larger than the 4 x 5 that the graph declares. Its 1 * 7 * 9 * 3 = 189 values fit
  // the room of 243.
  EXPECT_EQ(
      RunForOutput(engine, {{"in", ToVexaTensor(Permuted(larger, kNhwcToNchw), NCHW)}}, room, NHWC),
      Permuted(larger, {0, 2, 1, 3}));
}

TEST(Engine, AnInputWithoutALayoutIsNeverPermuted) {
  TestGraph graph;
  // Taken for NHWC and permuted to NCHW, these values would come out as 1, 3, 2, 4, so a
  // permutation could not go unnoticed.
  graph.Input("in", Ints({1, 1, 2, 2}, {1, 2, 3, 4}));
  graph.Output("in", {1, 1, 2, 2}, NONE, DT_INT32);
  EngineRig rig(graph);
  ASSERT_TRUE(rig.Init().ok());
  for (int run = 0; run < 2; ++run) {
    // The room has another rank than the result: it only needs space for the four values.
    VexaTensorMap outputs = {{"in", ToVexaTensor(Ints({4}, {0, 0, 0, 0}))}};
    ASSERT_TRUE(rig.engine().Run({{"in", ToVexaTensor(graph.inputs["in"], NHWC)}}, &outputs).ok());
    EXPECT_EQ(ValueOf(outputs["in"]), graph.inputs["in"]) << run;
  }
}

TEST(Engine, RefusesACallersMistakeLetsGoOfItsBuffersAndGoesOn) {
  const auto memory = std::make_shared<float[]>(1000);
  const VexaTensor in(kImage.shape, memory);
  const VexaTensor out(kSwapped.shape, memory);
  // Each case has one mistake. The tensor of shape {60} has the right number of values but the
  // wrong rank, and the output of {1, 5, 4, 2} has room for 40 values where 60 are due. The
  // missing input comes first, before a run has left one in the engine.
  const struct {
    VexaTensorMap inputs, outputs;
    const char* message;
  } cases[] = {
      {{}, {{"out", out}}, "Missing inputs: [in]"},
      {{{"inn", in}}, {{"out", out}}, "'inn' does not belong to model's inputs: [in]"},
      {{{"in", in}}, {{"in", out}}, "'in' does not belong to model's outputs: [out]"},
      {{{"in", {}}}, {{"out", out}}, "Must not be NULL"},
      {{{"in", {{1, 4, 5, 4}, memory}}}, {{"out", out}}, "4 channels instead of 3"},
      {{{"in", {{1, -4, 5, 3}, memory}}}, {{"out", out}}, "Invalid shape"},
      {{{"in", {{60}, memory}}}, {{"out", out}}, "rank should be"},
      {{{"in", {kImage.shape, memory, AUTO}}}, {{"out", out}}, "data format is NONE"},
      {{{"in", {kImage.shape, memory, NHWC, IDT_INT32}}}, {{"out", out}}, "input data type"},
      {{{"in", {kImage.shape, memory, NHWC, IDT_FLOAT, GPU_BUFFER}}}, {{"out", out}}, "CPU_BUFFER"},
      {{{"in", in}}, {{"out", {{1, 5, 4, 2}, memory}}}, "exceeds buffer size"},
      {{{"in", in}}, {{"out", {kSwapped.shape, memory, OIHW}}}, "output data format"},
      {{{"in", in}}, {{"out", {kSwapped.shape, memory, NHWC, IDT_INT32}}}, "output data type"},
  };

  EngineRig rig(SwapGraph());
  // An engine refuses to run or to release its buffers before Init, and refuses a second Init
  // after it.
  EXPECT_EQ(rig.Run(), VEXA_INVALID_ARGS);
  EXPECT_EQ(rig.engine().ReleaseIntermediateBuffer(), VEXA_INVALID_ARGS);
  ASSERT_TRUE(rig.Init().ok());
  EXPECT_EQ(rig.Init(), VEXA_INVALID_ARGS);
  EXPECT_EQ(rig.engine().Run({}, nullptr), VEXA_INVALID_ARGS);
  // Counts the shares held by in, out and the cases. Each turn of the loop destroys its own
  // copies, so a higher count afterwards means that the engine kept a buffer of a refused call.
  const long shares = memory.use_count();
  for (const auto& c : cases) {
    VexaTensorMap outputs = c.outputs;
    EXPECT_THAT(rig.engine().Run(c.inputs, &outputs).information(), HasSubstr(c.message));
  }
  EXPECT_EQ(memory.use_count(), shares);
  // The refused calls must leave the engine able to run.
  ASSERT_TRUE(rig.Run().ok());
  EXPECT_EQ(rig.Get("out"), kSwapped);
}

TEST(Engine, RefusesABadModel) {
  // Each fault is applied to a fresh copy of a graph that would load, so the message can only come
  // from that one change.
  const std::pair<std::function<void(NetDef&)>, const char*> faults[] = {
      {[](NetDef& net) { net.set_name("other"); }, "invalid graph: other"},
      {[](NetDef& net) { net.set_data_type(DT_BFLOAT16); }, "no flow is registered"},
      {[](NetDef& net) { net.set_data_offset(4); }, "<= model_data_size"},
      {[](NetDef& net) { net.set_data_size(8); }, "16 should be smaller than 8"},
      {[](NetDef& net) { net.clear_output_info(); }, "can not find output in model: [out]"},
      {[](NetDef& net) { net.add_input_info()->set_name("x"); }, "Can not find flow's input: x"},
      {[](NetDef& net) { net.clear_op(); }, "No operator writes the output out"},
      {[](NetDef& net) { net.mutable_op(0)->set_type("Magic"); }, "Magic operation is not"},
      {[](NetDef& net) { net.mutable_op(0)->set_input(0, "v"); }, "Tensor v of out is not"},
      {[](NetDef& net) { net.mutable_op(0)->add_output("w"); }, "cannot be written"},
      {[](NetDef& net) { net.mutable_op(0)->add_output("out"); }, "names out as an output and"},
      {[](NetDef& net) { ProtoArgHelper::SetProtoArg(net.mutable_op(0), "T", DT_UINT8); },
       "Key not registered: Transpose0T_DT_UINT8"},
  };
  for (const auto& [fault, message] : faults) {
    TestGraph graph = WeightGraph(Counting({2, 2}));
    fault(graph.net);
    VexaEngine engine(TestConfig());
    // The 16 is the size of the weights in bytes: 2 * 2 floats of 4 bytes.
    EXPECT_THAT(engine.Init(&graph.net, {}, {"out"}, graph.weights.data(), 16).information(),
                HasSubstr(message));
  }
}

// The operator would resize its input before it reads it.
TEST(Engine, RefusesAnOperatorThatWritesItsOwnInput) {
  EngineRig rig(SwapGraph("x", "x"));
  EXPECT_THAT(rig.Init().information(), HasSubstr("names x as an output and"));
}

TEST(Engine, SurvivesDamagedGraphBytes) {
  TestGraph graph = SwapGraph();
  graph.Weight("w", Counting({2, 2}));
  // Gives the damage a weight and a second operator to hit as well; the output "unread" is not
  // asked for.
  graph.Op("Transpose", {"w"}, {"unread"}, {{"dims", {1, 0}}}, {{2, 2}});
  const std::string intact = graph.net.SerializeAsString();
  // The seed is constant, so each run of the test damages the same bits.
  std::mt19937 random(1);
  int survivors = 0;
  for (size_t position = 0; position < intact.size(); ++position) {
    std::vector<unsigned char> bytes(intact.begin(), intact.end());
    // Flips one of the lower seven bits of this byte, and leaves the other bytes intact.
    bytes[position] ^= 1 << random() % 7;
    std::shared_ptr<VexaEngine> engine;
    VexaTensorMap outputs = {{"out", ToVexaTensor(kSwapped, NHWC)}};
    // A survivor both loads and runs. The && keeps Run from being called when no engine was
    // created. An error is a fine outcome here; a crash would end the test.
    survivors += CreateVexaEngineFromProto(bytes.data(), bytes.size(), graph.weights.data(), 16,
                                           {"in"}, {"out"}, TestConfig(RT_CPU, 1), &engine)
                     .ok() &&
                 engine->Run({{"in", ToVexaTensor(kImage, NHWC)}}, &outputs).ok();
  }
  // Some damage does no harm, but if half of the damaged graphs passed, too little would be
  // checked.
  EXPECT_GT(survivors, 0);
  EXPECT_LT(survivors, std::ssize(intact) / 2);
}

TEST(Engine, LoadsEitherKindOfGraphBytesAndWeightsFromMemoryOrAFile) {
  const TestTensor expected = Floats({2, 2}, {1, 3, 2, 4});
  const std::string path = MakeString(testing::TempDir(), "vexa_weights_", getpid());
  for (const bool is_half : {false, true}) {
    const TestGraph graph = WeightGraph((is_half ? Halves : Floats)({2, 2}, {1, 2, 3, 4}));
    MultiNetDef model;
    *model.add_net_def() = graph.net;
    // The two turns cover both kinds of bytes: floats in a bare NetDef, and halves in a
    // MultiNetDef that wraps it.
    const std::string text = is_half ? model.SerializeAsString() : graph.net.SerializeAsString();
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // engine opens it.
    std::ofstream(path) << std::string(graph.weights.begin(), graph.weights.end());
    std::shared_ptr<VexaEngine> engine;
    ASSERT_TRUE(CreateVexaEngineFromProto({text.begin(), text.end()}, path, {}, {"out"},
                                          TestConfig(), &engine)
                    .ok());
    // Removed before the run, so the engine must not need the path again.
    std::remove(path.c_str());
    EXPECT_EQ(RunForOutput(*engine, {}, {4}), expected);

    VexaEngine unsized(TestConfig());
    // Starts as the opposite of what is expected, so the check below fails if Init does not write
    // it.
    bool unused = !is_half;
    ASSERT_TRUE(unsized.Init(&graph.net, {}, {"out"}, graph.weights.data(), &unused).ok());
    EXPECT_EQ(unused, is_half);
    EXPECT_EQ(RunForOutput(unsized, {}, {4}), expected);
    // The file is gone by now, so this path cannot be opened.
    EXPECT_EQ(VexaEngine(TestConfig()).Init(&graph.net, {}, {"out"}, path), VEXA_RUNTIME_ERROR);
  }
}

// in -> a -> b -> c, and then the last graph reads "a" again, under its alias.
TEST(Engine, ChainsGraphsInTheirOrder) {
  TestGraph graphs[] = {SwapGraph("in", "inner"), SwapGraph("a", "b", kSwapped),
                        SwapGraph("b", "c"), SwapGraph("a", "out", kSwapped)};
  // The tensor is called "inner" within its graph, and the graphs after it know it as "a".
  graphs[0].net.mutable_output_info(0)->set_alias("a");
  graphs[1].net.mutable_output_info(0)->set_data_type(DT_HALF);  // floats cross all the same
  MultiNetDef model;
  // The graphs are added out of order, so only their infer_order can put them right.
  for (const int order : {2, 0, 3, 1}) {
    graphs[order].net.set_infer_order(order);
    ProtoArgHelper::SetProtoArg(&graphs[order].net, "runtime_type", RT_CPU);
    *model.add_net_def() = graphs[order].net;
  }
  VexaEngineConfig config;
  config.SetCPUThreadPolicy(1, AFFINITY_NONE);
  VexaEngine engine(config);
  ASSERT_TRUE(engine.Init(&model, {"in"}, {"c", "out"}, nullptr, 0).ok());

  const TestTensor blank = RandomFloats(kImage.shape);
  VexaTensorMap outputs = {{"c", ToVexaTensor(blank, NHWC)}, {"out", ToVexaTensor(blank, NHWC)}};
  ASSERT_TRUE(engine.Run({{"in", ToVexaTensor(kImage, NHWC)}}, &outputs).ok());
  // Three swaps lead to "c" and two to "out", so "c" is swapped and "out" is the image again.
  EXPECT_EQ(ValueOf(outputs["c"]), kSwapped);
  EXPECT_EQ(ValueOf(outputs["out"]), kImage);
}

TEST(Engine, AChainOfGraphsPassesOneBufferAlong) {
  const TestGraph first = SwapGraph("in", "a");
  // Declares only 12 values where "a" has 60, so the shared buffer has to serve tensors of
  // different sizes.
  const TestGraph second = SwapGraph("a", "b", Counting({1, 2, 2, 3}));
  const TestGraph third = SwapGraph("b", "out");
  const NetDef* nets[] = {&first.net, &second.net, &third.net};
  const std::vector<FlowWiring> wirings = WireFlows(nets, {"in"}, {"out"});
  EXPECT_EQ(wirings[0].intermediate_outputs.at("a").data(),
            wirings[1].intermediate_outputs.at("b").data());
}

TEST(Engine, SharesMemoryWithItsTutorThroughReleasesAndOutlivesIt) {
  // On the heap, so that it can be destroyed while the pupil lives on.
  auto tutor = std::make_unique<EngineRig>(SwapGraph());
  // A tutor must be initialized before it can share, and an engine cannot be its own tutor.
  EXPECT_EQ(EngineRig(SwapGraph()).Init(&tutor->engine()), VEXA_INVALID_ARGS);
  EXPECT_EQ(tutor->Init(&tutor->engine()), VEXA_INVALID_ARGS);
  ASSERT_TRUE(tutor->Init().ok());
  // Its input is the swapped image, so its output is kImage, and a mix-up with the tutor's result
  // would show.
  EngineRig pupil(SwapGraph("in", "out", kSwapped));
  ASSERT_TRUE(pupil.Init(&tutor->engine(), true).ok());
  const auto release = [](EngineRig& rig) { return rig.engine().ReleaseIntermediateBuffer().ok(); };
  const auto gives = [](EngineRig& rig, const TestTensor& expected) {
    return rig.Run().ok() && rig.Get("out") == expected;
  };

  // Releasing twice in a row must succeed. The && runs these steps from left to right.
  EXPECT_TRUE(gives(*tutor, kSwapped) && release(*tutor) && release(*tutor));
  // Each engine runs after the other has released, so a run has to get its memory back by itself.
  EXPECT_TRUE(gives(pupil, kImage) && release(pupil));
  EXPECT_TRUE(gives(*tutor, kSwapped));
  tutor.reset();
  // The tutor is gone, so the shared memory must not depend on its lifetime.
  EXPECT_TRUE(gives(pupil, kImage));
}

}  // namespace
}  // namespace vexa::test
