/*
 * Tests how memory is rented from a runtime, shared between engines and held by tensors, slices
 * and mapped device buffers. The rig's allocator counts allocations and live blocks and can be
 * told which allocation fails, so most tests compare those numbers or the addresses handed out. A
 * Buffer is a mere handle: dropping it does not give its block back, which takes a release on the
 * runtime.
 */
#include <gmock/gmock.h>

#include "tests/vexa/core/fake_gpu_runtime.h"
#include "tests/vexa/support/cpu_rig.h"

namespace vexa::test {
namespace {

class MemoryTest : public testing::Test {
 protected:
  Buffer Obtain(index_t bytes, BufRentType rent_type = RENT_SHARE) {
    return runtime_.ObtainBuffer({CPU_BUFFER, DT_UINT8, {bytes}}, rent_type);
  }

  CpuRig rig_;
  Runtime& runtime_ = *rig_.runtime();
};

TEST_F(MemoryTest, ARequestGetsTheSmallestIdleBlockOfItsRentType) {
  const Buffer large = Obtain(400);
  const Buffer small = Obtain(100);
  const Buffer twin = Obtain(100);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(small.data()) % 64, 0);
  runtime_.ReleaseBuffer(twin, RENT_SHARE);
  // Releasing twice must not list the block twice, or two of the requests below would both get it.
  runtime_.ReleaseBuffer(twin, RENT_SHARE);
  runtime_.ReleaseAllBuffer(RENT_SHARE, false);

  // Idle shared blocks are not used for scratch, so this makes a fourth block. Of the shared ones,
  // 90 takes a block of 100, 120 needs the one of 400, and 100 is left with the other 100.
  Obtain(90, RENT_SCRATCH);
  EXPECT_EQ(Obtain(90).memory(), twin.memory());
  EXPECT_EQ(Obtain(120).memory(), large.memory());
  EXPECT_EQ(Obtain(100).memory(), small.memory());
  EXPECT_EQ(rig_.allocations().live, 4);
  runtime_.ReleaseAllBuffer(RENT_SHARE, true);
  EXPECT_EQ(rig_.allocations().live, 1);
}

TEST_F(MemoryTest, SharedMemoryIsFreedWithTheLastEnginesRelease) {
  // The engines are told apart by address alone; the values do not matter.
  const int engines[2] = {};
  for (const int& engine : engines) runtime_.OnIntermediateBufferCreated(&engine);
  Workspace workspace(nullptr, &engines[0]);
  const OpContext context(&workspace, &runtime_);
  Obtain(100);
  EXPECT_TRUE(runtime_.IsIntermediateBufferStable(&context));

  runtime_.ReleaseIntermediateBuffer(&engines[0]);
  EXPECT_EQ(rig_.allocations().live, 1);
  runtime_.ReleaseIntermediateBuffer(&engines[1]);
  EXPECT_EQ(rig_.allocations().live, 0);

  runtime_.OnIntermediateBufferCreated(&engines[0]);
  EXPECT_FALSE(runtime_.IsIntermediateBufferStable(&context));
  runtime_.OnIntermediateBufferStable(&engines[0]);
  EXPECT_TRUE(runtime_.IsIntermediateBufferStable(&context));
}

TEST_F(MemoryTest, ATensorKeepsItsMemoryWhileTheShapeFits) {
  Tensor* tensor = rig_.NewTensor(Counting({2, 3}));
  const float* memory = tensor->data<float>();
  // Six floats were allocated, so sizes 0 and 6 both fit and the block stays.
  ASSERT_TRUE(tensor->Resize({0}).ok() && tensor->Resize({6}).ok());
  EXPECT_EQ(tensor->data<float>(), memory);

  EXPECT_THROW(tensor->data<uint8_t>(), StatusError);
  EXPECT_THROW(tensor->dim(1), StatusError);
  // Allocations are numbered from 0, so the count so far is the number of the next one. The failed
  // resize must leave both shape and values as they were.
  rig_.allocations().fail_at = rig_.allocations().count;
  EXPECT_EQ(tensor->Resize({7}), VEXA_OUT_OF_RESOURCES);
  EXPECT_EQ(ValueOf(*tensor), Counting({6}));

  rig_.allocations().fail_at = -1;
  ASSERT_TRUE(tensor->Resize({7}).ok());
  EXPECT_NE(tensor->data<float>(), memory);
}

TEST_F(MemoryTest, ASliceStaysInsideItsParentAndNeverGrowsIntoItsNeighbour) {
  const Buffer parent = Obtain(16);
  Tensor slice(&runtime_, DT_FLOAT, Shape{2});
  // The slice needs 8 bytes of the parent's 16: from 9 it would end at 17, from 8 it ends at
  // exactly 16. Grown to three floats it would end at 20, so it moves to memory of its own.
  EXPECT_THROW((void)runtime_.AllocateBufferForTensor(&slice, RENT_SLICE, &parent, 9), StatusError);
  ASSERT_TRUE(runtime_.AllocateBufferForTensor(&slice, RENT_SLICE, &parent, 8).ok());
  EXPECT_EQ(slice.data<float>(), parent.data<float>() + 2);
  ASSERT_TRUE(slice.Resize({3}).ok());
  EXPECT_NE(slice.buffer()->memory(), parent.memory());
}

TEST_F(MemoryTest, DeviceMemoryIsReadableOnlyWhileMapped) {
  FakeGpuRuntime gpu;
  Tensor tensor(&gpu, DT_FLOAT, GPU_BUFFER);
  ASSERT_TRUE(tensor.Copy(*rig_.NewTensor(Ints({2}, {4, 5}))).ok());
  EXPECT_THROW(tensor.data<int32_t>(), StatusError);

  // The copy above has mapped the tensor too, so counting starts afresh.
  gpu.maps = gpu.unmaps = 0;
  {
    const Tensor::MappingGuard outer(&tensor);
    // Maps again inside the outer guard. Neither may this map the buffer a second time nor its end
    // unmap it, since the next line still reads.
    EXPECT_EQ(ValueOf(tensor), Ints({2}, {4, 5}));
    EXPECT_EQ(tensor.data<int32_t>()[1], 5);
  }
  EXPECT_EQ(gpu.maps, 1);
  EXPECT_EQ(gpu.unmaps, 1);

  gpu.fail_mapping = true;
  EXPECT_THROW(ValueOf(tensor), StatusError);
}

}  // namespace
}  // namespace vexa::test
