#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>

#include "tests/vexa/support/engine_rig.h"
#include "tests/vexa/support/vendor_memory_stand_in.h"
#include "vexa/rpcmems/rpcmem_factory.h"

namespace vexa::test {
namespace {

ptrdiff_t OpenDescriptors() {
  // The iterator's own descriptor is counted too, in every call alike, so only differences between
  // two calls mean something.
  return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
}

// Whatever a test does, all is given back in the end.
class RpcmemTest : public testing::TestWithParam<RpcmemType> {
 protected:
  void TearDown() override {
    EXPECT_EQ(device_.state().references, 0);
    EXPECT_EQ(OpenDescriptors(), descriptors_);
  }

  ScopedVendorMemory device_{GetParam()};
  const ptrdiff_t descriptors_ = OpenDescriptors();
};

TEST_P(RpcmemTest, ABlockIsVisibleThroughItsDescriptor) {
  const std::shared_ptr<Rpcmem> rpcmem = RpcmemFactory::CreateRpcmem();
  ASSERT_NE(rpcmem, nullptr);
  EXPECT_EQ(rpcmem->GetRpcmemType(), GetParam());
  auto* block = static_cast<char*>(rpcmem->New(100));
  ASSERT_NE(block, nullptr);

  EXPECT_EQ(rpcmem->SyncCacheStart(block), 0);
  block[99] = 42;
  EXPECT_EQ(rpcmem->SyncCacheEnd(block), 0);
  char seen = 0;
  EXPECT_EQ(pread(rpcmem->ToFd(block), &seen, 1, 99), 1);
  EXPECT_EQ(seen, 42);
  if (GetParam() == ION_QUALCOMM) {
    // An address inside the block finds its descriptor as well, up to the last byte at 99; 100 is
    // already outside.
    EXPECT_EQ(rpcmem->ToFd(block + 99), rpcmem->ToFd(block));
    EXPECT_EQ(rpcmem->ToFd(block + 100), -1);
  } else {
    EXPECT_EQ(device_.state().sync_starts, 1);
    EXPECT_EQ(device_.state().sync_ends, 1);
  }
  rpcmem->Delete(block);
}

TEST_P(RpcmemTest, AnEngineRunsOnItAndReportsWhenItRunsOut) {
  TestGraph graph;
  graph.Input("in", Counting({2, 3}));
  graph.Op("Transpose", {"in"}, {"out"}, {{"dims", {1, 0}}}, {{3, 2}});
  graph.Output("out", {3, 2});
  EngineRig rig(graph);
  ASSERT_TRUE(rig.Init().ok());
  EXPECT_EQ(OpenDescriptors(), descriptors_ + 2);

  for (bool* fault : {&device_.state().fail_allocation, &device_.state().fail_mapping}) {
    // Gives the memory back, so that the next run has to allocate and meets the fault. The run
    // after it shows that the engine survives a failure.
    ASSERT_TRUE(rig.engine().ReleaseIntermediateBuffer().ok());
    EXPECT_EQ(OpenDescriptors(), descriptors_);
    *fault = true;
    EXPECT_EQ(rig.Run(), VEXA_OUT_OF_RESOURCES);
    *fault = false;
    ASSERT_TRUE(rig.Run().ok());
    EXPECT_EQ(rig.Get("out"), Floats({3, 2}, {0, 3, 1, 4, 2, 5}));
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, RpcmemTest, testing::Values(ION_QUALCOMM, ION_MTK, DMA_BUF_HEAP));

}  // namespace
}  // namespace vexa::test
