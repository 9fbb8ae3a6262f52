/*
 * Runs the buffer transpose kernel directly, compares both layout changes with a permutation of
 * the same values, and expects any other order to throw.
 */
#include "tests/vexa/opencl/gpu_rig.h"
#include "vexa/ops/opencl/buffer/transpose.h"

namespace vexa::test {
namespace {

TEST(GpuBufferTranspose, ChangesBetweenTheTwoLayoutsAndNoOthers) {
  GpuRig rig(GPU_BUFFER);
  // Four different extents, so that mixed-up axes also show in the shape.
  const TestTensor value = Counting({2, 3, 5, 7});
  const Tensor* input = rig.NewTensor(value);
  ops::opencl::buffer::TransposeKernel kernel;
  for (const Permutation& dims : {kNhwcToNchw, kNchwToNhwc}) {
    Tensor* output = rig.NewOutput(GPU_BUFFER);
    ASSERT_EQ(kernel.Compute(rig.context(), input, dims, output), VEXA_SUCCESS);
    EXPECT_EQ(ValueOf(*output), Permuted(value, dims));
  }
  EXPECT_THROW((void)kernel.Compute(rig.context(), input, {0, 2, 1, 3}, rig.NewOutput(GPU_BUFFER)),
               StatusError);
}

}  // namespace
}  // namespace vexa::test
