/*
 * Tunes fake launches with scripted times and checks which parameters are chosen, stored and run
 * again. A tuner with tuning switched on writes its choice to a scratch file; further tuners then
 * read that file, or its bytes as a blob, and run a Launches without candidates, whose log shows
 * what they found. The tuning keys are pinned at the end.
 */
#include "vexa/runtimes/opencl/core/tuner.h"

#include "tests/support/scoped_environment.h"
#include "tests/vexa/opencl/scratch_file.h"
#include "vexa/ops/opencl/pooling_kernel.h"

namespace vexa::test {
namespace {

using qohdr::test::ScopedEnvironment;

// Differs from each candidate, as those count up from 0, so the log tells a default from a stored
// choice.
const LaunchParams kDefault = {99};
const std::vector<LaunchParams> kOnlyDefault = {kDefault};
constexpr double kFails = -1;

// Candidate {i} takes micros[i].
struct Launches : Tunable {
  explicit Launches(std::vector<double> times = {}) : micros(std::move(times)) {}

  std::vector<LaunchParams> Candidates() const override {
    std::vector<LaunchParams> candidates;
    for (uint32_t i = 0; i < micros.size(); ++i) candidates.push_back({i});
    return candidates;
  }
  VexaStatus Run(const LaunchParams& params) override {
    run.push_back(params);
    return params == refused ? VEXA_OUT_OF_RESOURCES : VEXA_SUCCESS;
  }
  std::optional<double> Measure(LaunchParams* params) override {
    const double time = micros[params->front()];
    ++measured[params->front()];
    // Stands for parameters that are completed while measuring. A winner stored as {3, 7} shows
    // that the tuner keeps the change, and that it does not pile up over repeated measurements.
    params->push_back(7);
    return time != kFails ? std::optional(time) : std::nullopt;
  }

  std::vector<double> micros;
  LaunchParams refused;
  std::vector<LaunchParams> run;
  std::map<uint32_t, int> measured;
};

class TunerTest : public testing::Test {
 protected:
  // Leaves the result in the file.
  void Tune(Launches& launches) {
    const ScopedEnvironment tuning("VEXA_TUNING", "1");
    const ScopedEnvironment path("VEXA_RUN_PARAMETER_PATH", file_.path);
    const ScopedEnvironment window("VEXA_OPENCL_QUEUE_WINDOW_SIZE", "16x");
    // Declared last and so destroyed first, while the variables are still set.
    Tuner tuner("", {});
    EXPECT_EQ(tuner.StoredQueueWindowSize(), 0u);
    EXPECT_TRUE(tuner.TuningOrRun("kernel_1_2", kDefault, launches).ok());
  }

  static std::vector<LaunchParams> RunWith(Tuner&& tuner, const std::string& key = "kernel_1_2",
                                           const LaunchParams& refused = {}) {
    Launches launches;
    launches.refused = refused;
    EXPECT_TRUE(tuner.TuningOrRun(key, kDefault, launches).ok());
    return launches.run;
  }

  ScratchFile file_;
};

TEST_F(TunerTest, TheFirstOfTheFastestSurvivesInFileAndBlob) {
  Launches launches({kFails, 300'000, 60'000, 20, 20});
  Tune(launches);
  // A warm-up, then ten runs or until the time is up.
  EXPECT_EQ(launches.measured, (std::map<uint32_t, int>{{0, 1}, {1, 2}, {2, 3}, {3, 11}, {4, 11}}));

  const std::vector<LaunchParams> winner = {{3, 7}};
  EXPECT_EQ(RunWith(Tuner(file_.path, {})), winner);
  EXPECT_EQ(RunWith(Tuner("/nowhere", file_.Bytes())), winner);
  EXPECT_EQ(Tuner(file_.path, {}).StoredQueueWindowSize(), 16u);
}

TEST_F(TunerTest, TheDefaultRunsWhenNoCandidateDoes) {
  // Copied out of the list, whose elements are const, because Tune changes its argument.
  for (Launches launches : {Launches(), Launches({kFails, kFails})}) {
    Tune(launches);
    EXPECT_EQ(launches.run, kOnlyDefault);
    EXPECT_EQ(RunWith(Tuner(file_.path, {})), kOnlyDefault);
  }
}

TEST_F(TunerTest, TheDefaultRunsWhenNothingUsableIsStored) {
  Launches launches({5});
  Tune(launches);
  EXPECT_EQ(RunWith(Tuner(file_.path, {}), "kernel_2_1"), kOnlyDefault);
  // The stored {0, 7} is tried first, and the default follows when it is refused.
  EXPECT_EQ(RunWith(Tuner(file_.path, {}), "kernel_1_2", {0, 7}),
            (std::vector<LaunchParams>{{0, 7}, kDefault}));

  std::vector<unsigned char> damaged = file_.Bytes();
  damaged[3] ^= 1;
  // The file is still intact here, so a damaged blob is not replaced by what the file holds. The
  // file must be spoiled only afterwards.
  EXPECT_EQ(RunWith(Tuner(file_.path, damaged)), kOnlyDefault);
  file_.FlipLastByte();
  EXPECT_EQ(RunWith(Tuner(file_.path, {})), kOnlyDefault);
}

// Tunings stored on a device are found by these texts, the doubled '_' of the pooling key too.
TEST(TuningKey, IsTheNameAndTheShapeJoinedAsStored) {
  const Nhwc shape({1, 8, 8, 16});
  EXPECT_EQ(ShapeKey("softmax_opencl_kernel", Nhwc({2, 5, 3, 6})), "softmax_opencl_kernel_2_5_3_6");
  // Two axes are read as batch and channels, with height and width 1.
  EXPECT_EQ(ShapeKey("addn_opencl_kernel", Nhwc({8, 16})), "addn_opencl_kernel_8_1_1_16");
  EXPECT_EQ(ops::opencl::PoolingTuningKey(shape), "pooling_opencl_kernel__1_8_8_16");
  EXPECT_EQ(Concat(ShapeKey("conv2d_general_buffer", shape), 3, 5),
            "conv2d_general_buffer_1_8_8_16_3_5");
}

}  // namespace
}  // namespace vexa::test
