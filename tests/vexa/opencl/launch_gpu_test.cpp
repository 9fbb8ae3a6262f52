/*
 * Runs a softmax engine on a recording driver and checks what reaches OpenCL: work sizes, context
 * properties, bound arguments and profiled times. Most tests write launch parameters to a scratch
 * file, start a new engine that reads them, and compare the launches that the driver recorded. The
 * driver and the file belong to the fixture, so one test can start several engines on the same
 * settings. Device settings must be in place before an engine starts.
 */
#include <gmock/gmock.h>

#include "tests/support/scoped_environment.h"
#include "tests/vexa/opencl/driver_stand_in.h"
#include "tests/vexa/opencl/gpu_engine.h"
#include "tests/vexa/opencl/scratch_file.h"
#include "vexa/core/pair_file.h"
#include "vexa/runtimes/opencl/core/scrambling.h"
#include "vexa/runtimes/opencl/core/tuner.h"

namespace vexa::test {
namespace {

using qohdr::test::ScopedEnvironment;
using testing::ElementsAre;
using Sizes = std::vector<size_t>;

class LaunchTest : public testing::Test {
 protected:
  // The launches of a softmax over the grid {2, 3, 10}, with the parameters in the file.
  std::vector<RecordedLaunch> Launches() {
    // The driver keeps recording across engines, so launches of an earlier one must go first.
    driver_.launches.clear();
    EXPECT_TRUE(RunsCorrectly(SoftmaxGraph(GPU_BUFFER),
                              GpuConfig(GPUContextBuilder().SetOpenCLParameterPath(file_.path))));
    return driver_.LaunchesOf("softmax");
  }

  // Stores one entry under the scrambled form of the kernel's tuning key. The key carries the
  // shape {2, 5, 3, 6}, which gives the grid: 6 channels make 2 blocks of four, the width is 3,
  // and 5 rows in 2 entries make 10.
  std::vector<RecordedLaunch> LaunchesWith(const LaunchParams& stored) {
    PairContainer pairs;
    KVPair* pair = pairs.add_pairs();
    pair->set_key(ScrambleKernelSymbol("softmax_opencl_kernel_2_5_3_6"));
    pair->mutable_uint32_value()->Add(stored.begin(), stored.end());
    EXPECT_TRUE(WritePairFile(file_.path, pairs));
    return Launches();
  }

  // Ignores the first field of a launch. Pieces are cut along the third axis, so the other two
  // offsets stay zero.
  static auto Piece(size_t start, const Sizes& global, const Sizes& local) {
    return testing::FieldsAre(testing::_, Sizes{0, 0, start}, global, local);
  }

  DriverStandIn driver_;
  ScratchFile file_;
};

TEST_F(LaunchTest, StoredParametersCutTheGridIntoWholeWorkGroups) {
  const Sizes group = {1, 2, 2};
  // Three numbers are the work group and the fourth is the length of a piece, with 0 for no
  // cutting. The width of 3 is rounded up to 4 to fill groups of 2.
  EXPECT_THAT(LaunchesWith({1, 2, 2, 0}), ElementsAre(Piece(0, {2, 4, 10}, group)));
  // A length of 5 is rounded up to 6, a multiple of the group's 2, which leaves 10 - 6 = 4 for the
  // second piece.
  EXPECT_THAT(LaunchesWith({1, 2, 2, 5}),
              ElementsAre(Piece(0, {2, 4, 6}, group), Piece(6, {2, 4, 4}, group)));
}

TEST_F(LaunchTest, AnAdrenoGetsItsHintsAndTheExactGrid) {
  driver_.device_name = "QUALCOMM Adreno(TM)";
  driver_.device_version = "OpenCL 2.0 Adreno(TM) 640";
  driver_.device_extensions = "cl_qcom_perf_hint cl_qcom_priority_hint";
  const Sizes group = {1, 2, 2};
  // Nothing is rounded here: the width stays 3, and a piece of 7 leaves 3, although the group is 2
  // on both axes.
  EXPECT_THAT(LaunchesWith({1, 2, 2, 7}),
              ElementsAre(Piece(0, {2, 3, 7}, group), Piece(7, {2, 3, 3}, group)));
  // Normal performance, low priority.
  EXPECT_THAT(driver_.context_properties, ElementsAre(0x40C2, 0x40C4, 0x40C9, 0x40CC));

  // The extensions still list both hints, but with this version the context gets no properties and
  // the grid is rounded again.
  driver_.device_version = "OpenCL 1.2 Adreno(TM) 330";
  EXPECT_THAT(LaunchesWith({1, 2, 2, 0}), ElementsAre(Piece(0, {2, 4, 10}, group)));
  EXPECT_THAT(driver_.context_properties, ElementsAre());
}

// A driver refuses a context whose properties belong to an extension that it lacks.
TEST_F(LaunchTest, AContextHasOnlyTheVendorPropertiesThatTheDeviceLists) {
  const ScopedEnvironment profiling("VEXA_OPENCL_PROFILING", "1");
  const struct {
    std::string name, version, extensions;
    std::vector<cl_context_properties> keys;
  } kCases[] = {
      {"QUALCOMM Adreno(TM)", "OpenCL 2.0 Adreno(TM) 640", "cl_qcom_priority_hint", {0x40C9}},
      {"QUALCOMM Adreno(TM)", "OpenCL 2.0 Adreno(TM) 640", "cl_qcom_perf_hints", {}},
      {"Mali-G76",
       "",
       "cl_khr_fp16 cl_arm_printf",
       {CL_CONTEXT_PLATFORM, CL_PRINTF_CALLBACK_ARM, CL_PRINTF_BUFFERSIZE_ARM}},
      {"Mali-G76", "", "cl_khr_fp16", {}},
  };
  // The second case has a name that merely begins like a known extension, so names must be
  // compared whole.
  for (const auto& [name, version, extensions, keys] : kCases) {
    driver_.device_name = name;
    driver_.device_version = version;
    driver_.device_extensions = extensions;
    EXPECT_FALSE(Launches().empty());
    std::vector<cl_context_properties> given_keys;
    // Keys and values alternate in the list, hence the step of two.
    for (size_t i = 0; i < driver_.context_properties.size(); i += 2) {
      given_keys.push_back(driver_.context_properties[i]);
    }
    EXPECT_EQ(given_keys, keys) << name << " with " << extensions;
  }
}

TEST_F(LaunchTest, BadStoredParametersGiveWayToTheDefault) {
  driver_.largest_work_group = 64;
  // In order: nothing stored, a number too few, a group size of zero, a product of 2^32 that wraps
  // to 0 in 32 bits, and 8 * 4 * 4 = 128 items where the device takes 64.
  const LaunchParams kBad[] = {
      {}, {2, 2, 0}, {2, 0, 2, 0}, {1u << 16, 1u << 16, 1, 0}, {8, 4, 4, 0}};
  for (const LaunchParams& stored : kBad) {
    EXPECT_THAT(LaunchesWith(stored), ElementsAre(Piece(0, {4, 4, 12}, {4, 4, 4})))
        << MakeString(stored);
  }
}

TEST_F(LaunchTest, TuningLeavesAWorkGroupThatCanBeLaunched) {
  driver_.largest_work_group = 6;  // not even the default
  {
    // These settings end with the block, so the launches after it come from an engine that does
    // not tune but reads the file that tuning filled.
    const ScopedEnvironment tuning("VEXA_TUNING", "1");
    const ScopedEnvironment in_pieces("VEXA_LIMIT_OPENCL_KERNEL_TIME", "1");
    const ScopedEnvironment path("VEXA_RUN_PARAMETER_PATH", file_.path);
    EXPECT_GT(Launches().size(), 20u);
  }
  const std::vector<RecordedLaunch> tuned = Launches();
  ASSERT_FALSE(tuned.empty());
  EXPECT_EQ(tuned[0].local[1], 3u);
}

TEST_F(LaunchTest, ArgumentsAreBoundAgainOnlyWhenTheyChange) {
  EngineRig rig(SoftmaxGraph(), GpuConfig());
  ASSERT_EQ(rig.Init(), VEXA_SUCCESS);
  const auto arguments_set_for = [&](const Shape& shape, unsigned seed) {
    driver_.arguments_set = 0;
    TestGraph graph = SoftmaxGraph(GPU_IMAGE, shape);
    // The same values go to the rig and to the graph that yields the expected result.
    rig.Set("x", graph.inputs["x"] = RandomFloats(shape, seed));
    EXPECT_EQ(rig.Run(), VEXA_SUCCESS);
    EXPECT_TRUE(Near(rig.Get("y"), RunEngine(graph), 1e-4));
    return driver_.arguments_set;
  };
  const int all = arguments_set_for({2, 5, 3, 6}, 1);
  EXPECT_EQ(arguments_set_for({2, 5, 3, 6}, 2), 0);
  EXPECT_GT(arguments_set_for({1, 2, 9, 6}, 3), 0);  // wider than the planned images
  // Releasing the buffers invalidates what the kernels were bound to, so the next run binds as
  // many arguments as the first, even though the shape is unchanged.
  ASSERT_EQ(rig.engine().ReleaseIntermediateBuffer(), VEXA_SUCCESS);
  EXPECT_EQ(arguments_set_for({1, 2, 9, 6}, 4), all);
  EXPECT_EQ(driver_.compiled_sources, 3);
}

TEST_F(LaunchTest, AProfiledRunHasTheDevicesTimes) {
  const ScopedEnvironment profiling("VEXA_OPENCL_PROFILING", "1");
  EngineRig rig(SoftmaxGraph(GPU_IMAGE, {1, 32, 32, 8}), GpuConfig());
  RunMetadata metadata;
  ASSERT_EQ(rig.Init(), VEXA_SUCCESS);
  ASSERT_EQ(rig.Run(&metadata), VEXA_SUCCESS);
  ASSERT_EQ(metadata.op_stats.size(), 3u);
  // Starting from 1 makes a start time of zero fail. After that, no operator may start before the
  // previous one has ended.
  int64_t previous_end = 1;
  for (const OperatorStats& op : metadata.op_stats) {
    EXPECT_GE(op.stats.start_micros, previous_end) << op.type;
    EXPECT_GT(op.stats.end_micros, op.stats.start_micros) << op.type;
    previous_end = op.stats.end_micros;
  }
}

}  // namespace
}  // namespace vexa::test
