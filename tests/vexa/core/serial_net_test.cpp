/*
 * Tests the net that runs a graph's operators in order: how it shares memory between tensors,
 * answers failed allocations, maps device tensors, and records or logs what ran. Three small
 * operators serve as probes: Mix makes its output depend on its inputs at two places, Alias hands
 * its input's buffer on, and RangeSwitch changes the environment in mid-run. Rig registers them,
 * after which a test loads a TestGraph, runs it and reads outputs by name. The last test covers
 * how the registry chooses a kernel.
 */
#include <gmock/gmock.h>

#include <random>

#include "tests/support/scoped_environment.h"
#include "tests/vexa/core/fake_gpu_runtime.h"
#include "tests/vexa/support/cpu_rig.h"
#include "vexa/core/net/operator_reports.h"

namespace vexa::test {
namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::EndsWith;
using testing::StartsWith;

// Writes "size" elements, each of which depends on all the inputs at two places. Any overlap of a
// live tensor with another changes the result.
class MixOp : public Operation {
 public:
  using Operation::Operation;

  VexaStatus Run(OpContext* context) override {
    const index_t size = GetOptionalArg("size", 0);
    VEXA_RETURN_IF_ERROR(Output(0)->Resize({size}));
    // Zeros in the scratch memory would wipe out any live tensor that it overlapped, so it is
    // filled before the inputs are read.
    std::ranges::fill(context->Scratch<float>(size), 0.f);
    float* out = Output(0)->mutable_data<float>();
    for (index_t i = 0; i < size; ++i) out[i] = static_cast<float>(i);
    for (const Tensor* input : Inputs()) {
      const float* in = input->data<float>();
      const index_t n = input->size();
      // The modulo lets an input be shorter or longer than the output. For n = 4 and i = 5 it
      // reads elements 1 and 2.
      for (index_t i = 0; i < size; ++i) out[i] += (in[i % n] - in[n - 1 - i % n] / 2) / 2;
    }
    return VEXA_SUCCESS;
  }
};

class AliasOp : public Operation {
 public:
  using Operation::Operation;

  // Tells the memory plan that output 0 lives in the buffer of input 0, which must therefore stay
  // taken until the last reader of either.
  int InPlaceInputIndex(size_t) const override { return 0; }
  VexaStatus Run(OpContext*) override {
    Output(0)->ReuseTensorBuffer(*Input(0));
    Output(0)->SetShape(Input(0)->shape());
    return VEXA_SUCCESS;
  }
};

// Turns the tensor-range log on from inside a run. Its integer output cannot be described for
// calibration, so a net that reads the switch after it refuses the run.
class RangeSwitchOp : public Operation {
 public:
  using Operation::Operation;

  VexaStatus Run(OpContext*) override {
    setenv("VEXA_LOG_TENSOR_RANGE", "1", /*replace=*/1);
    VEXA_RETURN_IF_ERROR(Output(0)->Resize({1}));
    *Output(0)->mutable_data<int32_t>() = 7;
    return VEXA_SUCCESS;
  }
};

struct Rig : CpuRig {
  Rig() {
    ops().Register<MixOp>("Mix");
    ops().Register<AliasOp>("Alias");
    // Registered for DT_INT32, which the graph has to ask for with its "T" argument.
    ops().Register<RangeSwitchOp>("RangeSwitch", RT_CPU, DT_INT32);
  }

  Buffer* BufferOf(const std::string& name) { return workspace().GetTensor(name)->buffer(); }
};

// The size goes into the graph twice: as the argument that Run() obeys and as the output shape
// known before any run. The two must agree for a plan made from the shapes to hold.
OperatorDef& AddMix(TestGraph& graph, const Names& inputs, const std::string& output, int size) {
  return graph.Op("Mix", inputs, {output}, {{"size", size}}, {{size}});
}

// Branches, joins, aliases, and outputs that later operators read too.
TestGraph RandomGraph(unsigned seed) {
  constexpr int kOperators = 40;
  std::mt19937 random(seed);
  TestGraph graph;
  graph.Input("t0", RandomFloats({50}, seed));
  for (int i = 1; i <= kOperators; ++i) {
    // Picks one of the last four tensors, or fewer at the start: t0 for i = 1, t6 to t9 for i =
    // 10. So tensors die soon and their memory can be used again.
    const auto recent = [&] { return MakeString("t", i - 1 - random() % std::min(i, 4)); };
    const std::string name = MakeString("t", i);
    if (random() % 4 == 0) {
      graph.Op("Alias", {recent()}, {name});
    } else {
      // Braces evaluate from left to right, so a seed gives the same graph each time.
      const Names inputs = {recent(), recent()};
      AddMix(graph, inputs, name, 1 + random() % 90);
    }
    if (i % 8 == 0) graph.Output(name);
  }
  return graph;
}

TEST(MemoryPlan, GivesTheResultsOfPrivateBuffersAndThenAllocatesNothing) {
  for (unsigned seed = 0; seed < 20; ++seed) {
    const TestGraph graph = RandomGraph(seed);
    Rig planned;
    Rig unshared;
    ASSERT_TRUE(planned.Load(graph).ok() && unshared.Load(graph).ok());
    for (const OperatorDef& op : graph.net.op()) {
      Tensor* tensor = unshared.workspace().GetTensor(op.output(0));
      // Overrides the plan with a private buffer for each operator's output, which makes this rig
      // the reference.
      ASSERT_TRUE(unshared.runtime()->AllocateBufferForTensor(tensor, RENT_PRIVATE).ok());
    }
    // With 40 operators, fewer than 25 allocations are possible only if outputs share memory.
    EXPECT_LT(planned.allocations().count, 25);

    ASSERT_TRUE(planned.Run().ok() && unshared.Run().ok());
    // Makes the next allocation fail, whichever it is, so the second run passes only if it
    // allocates nothing.
    planned.allocations().fail_at = planned.allocations().count;
    ASSERT_TRUE(planned.Run().ok());
    for (const InputOutputInfo& output : graph.net.output_info()) {
      EXPECT_EQ(planned.Get(output.name()), unshared.Get(output.name())) << seed << output.name();
    }
  }
}

TEST(MemoryPlan, TakesTheTightestFreeBufferOrGrowsTheLargest) {
  const struct {
    int wanted;
    const char* taken_from;
    index_t size;
  } cases[] = {{40, "small", 50}, {80, "large", 100}, {120, "large", 120}};
  for (const auto& [wanted, taken_from, size] : cases) {
    TestGraph graph;
    graph.Input("in", Counting({4}));
    AddMix(graph, {"in"}, "large", 100);
    AddMix(graph, {"in"}, "small", 50);
    AddMix(graph, {"large", "small"}, "join", 1);
    // Both "large" and "small" are free once "join" has run. 40 fits in either and takes the 50,
    // 80 fits only in the 100, and 120 fits in neither, so the 100 is planned as 120 from the
    // start.
    AddMix(graph, {"join"}, "out", wanted);
    Rig rig;
    ASSERT_TRUE(rig.Load(graph).ok());
    EXPECT_EQ(rig.BufferOf("out")->memory(), rig.BufferOf(taken_from)->memory()) << wanted;
    EXPECT_EQ(rig.BufferOf("out")->size(), size);
  }
}

TEST(SerialNet, AnswersEveryFailedAllocationWithAStatus) {
  const TestGraph graph = RandomGraph(1);
  // Lets a later allocation fail in each round, with a new rig whose count starts at 0. The loop
  // ends when load and run need fewer allocations than that; getting past 5 proves that at least
  // six failures were answered.
  for (int fail_at = 0;; ++fail_at) {
    Rig rig;
    rig.allocations().fail_at = fail_at;
    VexaStatus status = rig.Load(graph);
    if (status.ok()) status = rig.Run();
    if (status.ok()) {
      EXPECT_GT(fail_at, 5);
      break;
    }
    ASSERT_EQ(status, VEXA_OUT_OF_RESOURCES) << fail_at;
  }
}

TEST(SerialNet, MapsDeviceTensorsAroundACpuOperator) {
  // Declared before the rig, whose workspace holds a tensor of this runtime and must go first.
  FakeGpuRuntime gpu;
  Rig rig;
  Tensor* input = rig.workspace().CreateTensor("in", &gpu, DT_FLOAT, false, GPU_BUFFER);
  ASSERT_TRUE(input->Copy(*rig.NewTensor(Floats({1}, {8}))).ok());
  TestGraph graph;
  graph.Op("Alias", {"in"}, {"alias"});
  AddMix(graph, {"in", "alias"}, "out", 1);
  ASSERT_TRUE(rig.Load(graph).ok());

  // A mapping left open by the first run would upset the second, or the balance of the counts
  // below.
  for (int run = 0; run < 2; ++run) ASSERT_TRUE(rig.Run().ok());
  // Each of the two inputs reads 8 at both places and adds (8 - 8 / 2) / 2 = 2 to an output that
  // starts at 0.
  EXPECT_EQ(rig.Get("out"), Floats({1}, {4}));
  EXPECT_EQ(gpu.maps, gpu.unmaps);
  gpu.fail_mapping = true;
  EXPECT_EQ(rig.Run(), VEXA_RUNTIME_ERROR);
}

TEST(SerialNet, RecordsEachOperatorWhenAsked) {
  TestGraph graph;
  graph.Input("in", Counting({4}));
  AddMix(graph, {"in"}, "a", 3);
  graph.Op("Alias", {"a"}, {"b"});
  Rig rig;
  RunMetadata metadata;
  ASSERT_TRUE(rig.Load(graph).ok() && rig.Run(&metadata).ok());
  ASSERT_EQ(metadata.op_stats.size(), 2);
  const OperatorStats& last = metadata.op_stats[1];
  EXPECT_EQ(MakeString(last.operator_name, last.type, last.output_shape), "bAlias[[3]]");
  EXPECT_GT(last.stats.start_micros, 0);
}

TEST(SerialNet, DescribesRangesAndHistogramsForCalibration) {
  Rig rig;
  const Tensor& tensor = *rig.NewTensor(Floats({4}, {-3, 1, 1.5f, 4000}));
  OperatorDef def;
  EXPECT_THAT(DescribeTensorRange(tensor, def), ElementsAre("Tensor range @@tensor 0@@-3,4000"));
  // With a range given, values are counted in buckets from 0 to 2048. -3 falls into the first, 1
  // and 1.5 share the second, and 4000 goes into the last.
  def.add_quantize_info()->set_float_field_4(2048);
  EXPECT_THAT(DescribeTensorRange(tensor, def),
              ElementsAre(AllOf(StartsWith("Tensor range @@tensor 0@@0,2048@@[1, 2, 0, "),
                                EndsWith(", 0, 1]"))));
}

TEST(SerialNet, ReadsTheTensorRangeSwitchForEveryOperator) {
  const qohdr::test::ScopedEnvironment off("VEXA_LOG_TENSOR_RANGE", "0");
  TestGraph graph;
  graph.Op("RangeSwitch", {}, {"out"}, {{"T", DT_INT32}});
  Rig rig;
  ASSERT_TRUE(rig.Load(graph).ok());
  // The switch was off at load time and went on inside the only operator, so the refusal shows
  // that it is read after an operator has run.
  EXPECT_EQ(rig.Run(), VEXA_INVALID_ARGS);
}

// Carries the key that it was registered under, so that a test can tell which creator was chosen.
struct Kernel : OpDelegator {
  explicit Kernel(std::string name) : name(std::move(name)) {}
  std::string name;
};

TEST(DelegatorRegistry, FallsBackToTheGeneralKernelAndThenToTheReference) {
  using enum ImplType;
  OpDelegatorRegistry registry;
  const DelegatorInfo wanted = {"Conv2d", NEON, "K3x3S1"};
  EXPECT_THROW(registry.GetCreator(wanted), StatusError);
  // From the worst match to the best: a general NEON kernel is preferred even to a reference
  // kernel with the right tag. Each round adds a better key, and the same request must move on to
  // it.
  const DelegatorInfo better_and_better[] = {
      {"Conv2d", REF}, {"Conv2d", REF, "K3x3S1"}, {"Conv2d", NEON}, wanted};
  for (const DelegatorInfo& key : better_and_better) {
    registry.Register(key, [key](const auto&) { return std::make_unique<Kernel>(key.ToString()); });
    EXPECT_EQ(registry.Create<Kernel>(wanted)->name, key.ToString());
  }
  // No kernel has this tag, so the general reference one answers; a request for REF does not end
  // up at a NEON kernel.
  EXPECT_EQ(registry.Create<Kernel>({"Conv2d", REF, "K1x1"})->name, "Conv2d_1_0_0_general");
}

}  // namespace
}  // namespace vexa::test
