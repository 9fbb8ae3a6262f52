// An OpenCL driver may set environment variables while it starts its devices (PoCL does), and the C
// library's getenv on another thread may then follow an array that setenv has freed. The face
// search runs beside that start and logs, and the log reads the properties from the environment.
#include <CL/cl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "gpu/opencl_resource.h"
#include "platform/properties.h"

namespace {

std::atomic<bool> watch_the_start = false;
std::future<void> reader;        // of the environment, on another thread
bool read_during_start = false;  // whether the reader got through while the driver was starting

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

}  // namespace
}  // namespace qohdr::test
