/*
 * Counts how many programs an engine compiles or loads when it is given a cache file or
 * precompiled binaries. The fixture fills the file by warming up one engine; each test then
 * changes the file, the driver or the policy and starts further engines. An engine that has to
 * compile with the cache set stores the result, so later counts depend on earlier ones.
 */
#include "tests/vexa/opencl/driver_stand_in.h"
#include "tests/vexa/opencl/gpu_engine.h"
#include "tests/vexa/opencl/scratch_file.h"
#include "vexa/core/pair_file.h"

namespace vexa::test {
namespace {

constexpr int kPrograms = 3;

class ProgramCacheTest : public testing::Test {
 protected:
  // A warm-up alone fills the cache.
  void SetUp() override {
    ASSERT_EQ(EngineRig(SoftmaxGraph(), GpuConfig(cached_)).Init(nullptr, true), VEXA_SUCCESS);
    ASSERT_EQ(driver_.compiled_sources, kPrograms);
    ASSERT_TRUE(driver_.launches.empty());
  }

  // How many programs a new engine has to compile.
  int Compilations(const GPUContextBuilder& context) {
    driver_.compiled_sources = 0;
    EXPECT_TRUE(RunsCorrectly(SoftmaxGraph(), GpuConfig(context)));
    return driver_.compiled_sources;
  }

  // Changes every entry whose key begins this way. The start "softmax " therefore leaves the entry
  // "program_hash_ softmax " alone.
  void Overwrite(const std::string& key_start, const std::string& value) {
    PairContainer pairs = ReadPairFile(file_.path).value();
    for (KVPair& pair : *pairs.mutable_pairs()) {
      if (pair.key().starts_with(key_start)) pair.set_bytes_value(value);
    }
    ASSERT_TRUE(WritePairFile(file_.path, pairs));
  }

  DriverStandIn driver_;
  ScratchFile file_;
  // Declared after file_, whose path it reads.
  GPUContextBuilder cached_ = GPUContextBuilder().SetOpenCLCacheFullPath(file_.path);
};

TEST_F(ProgramCacheTest, ASecondEngineCompilesNothingAndLeavesTheFileAlone) {
  const auto written = std::filesystem::last_write_time(file_.path);
  EXPECT_EQ(Compilations(cached_), 0);
  EXPECT_EQ(driver_.loaded_binaries, kPrograms);
  EXPECT_EQ(std::filesystem::last_write_time(file_.path), written);
}

TEST_F(ProgramCacheTest, WhatIsStaleOrDamagedIsCompiledAndStoredAgain) {
  // A wrong hash or a refused binary costs just its own program, and the recompiled one replaces
  // it in the file.
  Overwrite("program_hash_ softmax ", "0123456789abcdef0123");
  EXPECT_EQ(Compilations(cached_), 1);
  Overwrite("softmax ", "This is no binary that any driver would take.");
  EXPECT_EQ(Compilations(cached_), 1);
  EXPECT_EQ(Compilations(cached_), 0);

  // Damage that is not confined to a readable entry discards the whole file, as does another
  // device.
  file_.FlipLastByte();
  EXPECT_EQ(Compilations(cached_), kPrograms);
  driver_.device_name = "another device";
  EXPECT_EQ(Compilations(cached_), kPrograms);
  EXPECT_EQ(Compilations(cached_), 0);
}

TEST_F(ProgramCacheTest, ThePolicyDecidesWhetherItOutlivesTheEnginesVersion) {
  const auto platform_info = [&] {
    const PairContainer pairs = ReadPairFile(file_.path).value();
    return std::ranges::find(pairs.pairs(), "vexa_opencl_precompiled_platform_info_key",
                             &KVPair::key)
        ->bytes_value();
  };
  driver_.platform_version = "OpenCL 1.2 r19";
  EXPECT_EQ(Compilations(cached_), kPrograms);
  // Alters the stored platform information and not the driver. The default policy accepts this
  // difference and policy 0 does not, whereas the driver's new version above was refused by
  // default.
  Overwrite("vexa_opencl_precompiled_platform_info_key", platform_info() + "-older");
  EXPECT_EQ(Compilations(cached_), 0);
  EXPECT_EQ(Compilations(cached_.SetOpenCLCacheReusePolicy(0)), kPrograms);
}

TEST_F(ProgramCacheTest, ACacheServesAsPrecompiledBinariesOnTheSameDriver) {
  const std::vector<unsigned char> blob = file_.Bytes();
  EXPECT_EQ(Compilations(GPUContextBuilder().SetOpenCLBinary(blob.data(), blob.size())), 0);
  // The first path is a directory and the second does not exist; both are passed over until one
  // can be read.
  const auto by_path = GPUContextBuilder().SetOpenCLBinaryPaths({"/", "/nowhere", file_.path});
  EXPECT_EQ(Compilations(by_path), 0);
  driver_.platform_version = "OpenCL 1.2 r19";
  EXPECT_EQ(Compilations(by_path), kPrograms);
}

}  // namespace
}  // namespace vexa::test
