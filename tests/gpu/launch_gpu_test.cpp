#include "gpu/launch.h"
#include "gpu/ops/convert.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

using Launch = GpuTest;

// A kernel keeps the arguments of its last launch, so a wrapper that binds too few would run on
// another call's values without OpenCL noticing.
TEST_F(Launch, RefusesMoreOrFewerArgumentsThanTheKernelDeclares) {
  const cv::Mat values = noise({13, 5}, CV_8UC1);
  const ClImage source(values);
  ClImage doubled = poisoned(source.dims(), CV_8UC1);
  ocl_convert(source, doubled, 2, 0);
  const cv::Mat expected = doubled.to_mat();

  const Grid grid = spans(doubled);
  EXPECT_THROW(launch("kernel_convert", grid, with_depth(source), with_depth(doubled), 3.0f, 0.0f),
               cv::Exception);
  EXPECT_THROW(launch("kernel_convert", grid, with_depth(source), with_depth(doubled), 3.0f, 0.0f,
                      doubled.dims(), 0),
               cv::Exception);
  EXPECT_TRUE(matches(doubled, expected));

  // Nothing is left half bound for the next caller.
  ocl_convert(source, doubled, 1, 0);
  EXPECT_TRUE(matches(doubled, values));
}

}  // namespace
}  // namespace qohdr::test
