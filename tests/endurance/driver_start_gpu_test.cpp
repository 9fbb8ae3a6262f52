// An OpenCL driver may set environment variables while it starts its devices (PoCL does), and the C
// library's getenv on another thread may then follow an array that setenv has freed. The face
// search logs, and the libraries that it runs read the environment unguarded, so the capture starts
// the driver before the search.
#include <CL/cl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "gpu/opencl_resource.h"
#include "platform/properties.h"
#include "tests/interface/modes.h"
#include "tests/interface/photograph.h"

namespace {

std::atomic<bool> watch_the_start = false;
std::future<void> reader;        // of the environment, on another thread
bool read_during_start = false;  // whether the reader got through while the driver was starting

std::atomic<int> device_queries = 0;  // calls of clGetDeviceIDs
// The next calls on this thread, the capture's, that find no device.
std::atomic<int> queries_to_fail = 0;
std::thread::id failing_thread;
std::atomic<bool> count_at_start = false;
ptrdiff_t threads_at_start = 0;  // of the process, while the driver starts

ptrdiff_t thread_count() {
  return std::distance(std::filesystem::directory_iterator("/proc/self/task"), {});
}

}  // namespace

extern "C" decltype(clGetDeviceIDs) __real_clGetDeviceIDs;

// The first call after a watch is asked for is where the driver starts its devices.
extern "C" cl_int __wrap_clGetDeviceIDs(cl_platform_id platform, cl_device_type type, cl_uint count,
                                        cl_device_id* devices, cl_uint* found) {
  if (watch_the_start.exchange(false)) {
    constexpr auto kPatience = std::chrono::milliseconds(200);
    reader = std::async(std::launch::async, [] { platform::get_property("log.tag"); });
    read_during_start = reader.wait_for(kPatience) == std::future_status::ready;
  }
  if (count_at_start.exchange(false)) threads_at_start = thread_count();
  ++device_queries;
  if (std::this_thread::get_id() == failing_thread && queries_to_fail > 0) {
    --queries_to_fail;
    return CL_DEVICE_NOT_FOUND;
  }
  return __real_clGetDeviceIDs(platform, type, count, devices, found);
}

namespace qohdr::test {
namespace {

TEST(DriverStart, OtherThreadsReadTheEnvironmentOnlyAfterIt) {
  OpenclResource& opencl = OpenclResource::instance();
  opencl.shut_down();  // so that the next capture starts the driver again
  watch_the_start = true;
  const HDRMetaData meta = {};
  ASSERT_TRUE(opencl.initialize(64, 64, &meta));
  ASSERT_FALSE(watch_the_start) << "the capture did not start the driver";
  EXPECT_FALSE(read_during_start) << "another thread read the environment while the driver started";
  reader.get();  // and gets through once it has
  opencl.release();
}

using DriverStartInCapture = WholeCapture;

// The normal capture starts its face search in its first stage, and the fusion joins it.
TEST_F(DriverStartInCapture, NoOtherThreadOfTheCaptureRunsWhileTheDriverStarts) {
  const Mode normal = all_modes().front();
  const tools::Burst burst = normal.shoot(scene_);
  take_photograph(burst);  // so that the thread pools that a capture uses have all started
  finalizeHDR();           // so that the next capture starts the driver again
  const ptrdiff_t threads_before = thread_count();
  count_at_start = true;
  expect_fused(take_photograph(burst), normal.branch, normal.fusion);
  ASSERT_FALSE(count_at_start) << "the capture did not start the driver";
  EXPECT_EQ(threads_at_start, threads_before);

  const int queries_before = device_queries;
  take_photograph(burst);
  EXPECT_EQ(device_queries, queries_before) << "a later capture started the driver again";
}

// As on a device without OpenCL, and the discovery is not tried again beside the face search.
TEST_F(DriverStartInCapture, ACaptureThatFindsNoDeviceDeliversAFrameAndTheNextTriesAgain) {
  const Mode normal = all_modes().front();
  const tools::Burst burst = normal.shoot(scene_);
  finalizeHDR();  // so that the next capture starts the driver again
  failing_thread = std::this_thread::get_id();
  queries_to_fail = 2;  // for a GPU, then for any device
  const int queries_before = device_queries;
  const tools::Photograph without = take_photograph(burst);
  EXPECT_EQ(queries_to_fail, 0);
  EXPECT_EQ(device_queries - queries_before, 2);
  EXPECT_EQ(without.result, 0);
  EXPECT_EQ(without.fusion(), "");
  EXPECT_TRUE(without.is_an_input_frame);
  expect_fused(take_photograph(burst), normal.branch, normal.fusion);
}

}  // namespace
}  // namespace qohdr::test
