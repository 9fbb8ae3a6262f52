/*
 * Checks that the loader passes OpenCL calls on to the driver, and what it answers when a function
 * or the whole library is absent. Gaps are simulated by overwriting entries of the process-wide
 * function table for the length of a scope, after which the real ones return. These tests need a
 * working OpenCL device.
 */
#include <gmock/gmock.h>

#include <utility>

#include "vexa/opencl_loader/opencl_library.h"

namespace vexa {
namespace {

// The process's driver with one function replaced, by default as if it lacked it, for as long as
// this lives.
template <auto kEntry>
class Replacing {
 public:
  using Function = std::remove_reference_t<decltype(std::declval<OpenCLLibrary&>().*kEntry)>;

  // The old entry is saved before the body overwrites it.
  explicit Replacing(Function replacement = nullptr) : saved_(Table().*kEntry) {
    Table().*kEntry = replacement;
  }
  // Objects in one scope are destroyed in reverse order, so nested replacements of one entry
  // unwind correctly.
  ~Replacing() { Table().*kEntry = saved_; }
  Replacing(const Replacing&) = delete;

  Function saved() const { return saved_; }

 private:
  // Get() hands out a const view of the shared table. The cl functions look their entry up there
  // when called, so a replacement takes effect at once, for other threads too.
  static OpenCLLibrary& Table() { return const_cast<OpenCLLibrary&>(OpenCLLibrary::Get()); }
  Function saved_;
};

template <auto kEntry>
using Lacking = Replacing<kEntry>;

cl_device_id FirstDevice() {
  cl_platform_id platform = nullptr;
  cl_device_id device = nullptr;
  // EXPECT and not ASSERT, which can be used only in functions that return void. On failure the
  // result stays null.
  EXPECT_EQ(clGetPlatformIDs(1, &platform, nullptr), CL_SUCCESS);
  EXPECT_EQ(clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr), CL_SUCCESS);
  return device;
}

TEST(OpenCLLoader, ForwardsToTheDriver) {
  cl_platform_id platform = nullptr;
  cl_device_id device = nullptr;
  ASSERT_EQ(clGetPlatformIDs(1, &platform, nullptr), CL_SUCCESS);
  ASSERT_EQ(clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr), CL_SUCCESS);
  cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, nullptr);
  // Pairs of a name and a value, ended by 0.
  const cl_queue_properties properties[] = {CL_QUEUE_PROPERTIES, CL_QUEUE_PROFILING_ENABLE, 0};
  cl_command_queue queue = clCreateCommandQueueWithProperties(context, device, properties, nullptr);

  int written[] = {1, 2, 3};
  int read[2] = {};
  cl_mem buffer = clCreateBuffer(context, CL_MEM_COPY_HOST_PTR, sizeof(written), written, nullptr);
  // Starts one int into the buffer and reads two, hence 2 and 3. CL_TRUE blocks until the data has
  // arrived.
  EXPECT_EQ(clEnqueueReadBuffer(queue, buffer, CL_TRUE, sizeof(int), sizeof(read), read, 0, nullptr,
                                nullptr),
            CL_SUCCESS);
  EXPECT_THAT(read, testing::ElementsAre(2, 3));

  clReleaseMemObject(buffer);
  clReleaseCommandQueue(queue);
  clReleaseContext(context);
}

TEST(OpenCLLoader, AFunctionThatTheDriverLacksFails) {
  // A driver that has the function would answer for itself, and the loader's own error would not
  // be seen.
  if (OpenCLLibrary::Get().clGetDeviceImageInfoQCOM != nullptr) GTEST_SKIP();
  EXPECT_EQ(clGetDeviceImageInfoQCOM(nullptr, 1, 1, nullptr, 0, 0, nullptr, nullptr),
            CL_INVALID_PLATFORM);
}

TEST(OpenCLLoader, AnObjectThatCannotBeMadeIsNullWithAnErrorCode) {
  const Lacking<&OpenCLLibrary::clCreateContext> lacking;
  cl_device_id device = FirstDevice();
  // Starts as a success, so the loader must overwrite it.
  cl_int error = CL_SUCCESS;
  EXPECT_EQ(clCreateContext(nullptr, 1, &device, nullptr, nullptr, &error), nullptr);
  EXPECT_EQ(error, CL_INVALID_PLATFORM);
  // The caller may pass no place for the error code, which must not be written through then.
  EXPECT_EQ(clCreateContext(nullptr, 1, &device, nullptr, nullptr, nullptr), nullptr);

  const Lacking<&OpenCLLibrary::clGetExtensionFunctionAddressForPlatform> no_extensions;
  // This function has no error parameter, so null is the whole answer.
  EXPECT_EQ(clGetExtensionFunctionAddressForPlatform(nullptr, "clIcdGetPlatformIDsKHR"), nullptr);
}

// The property bits of the list, or none without one, must reach the older call.
TEST(OpenCLLoader, AnOlderDriverMakesTheQueueWithTheSameProperties) {
  // The replacement must convert to a plain function pointer, so the lambda cannot capture and
  // reaches these as statics.
  static decltype(&::clCreateCommandQueue) older = nullptr;
  static cl_command_queue_properties seen = 0;
  const Replacing<&OpenCLLibrary::clCreateCommandQueue> watched(
      [](cl_context context, cl_device_id device, cl_command_queue_properties properties,
         cl_int* error) {
        seen = properties;
        return older(context, device, properties, error);
      });
  // Must be set before a queue is made, since the lambda calls through it.
  older = watched.saved();
  // With this entry gone, the loader has to turn to clCreateCommandQueue, which is watched.
  const Lacking<&OpenCLLibrary::clCreateCommandQueueWithProperties> lacking;

  cl_device_id device = FirstDevice();
  cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, nullptr);
  const cl_queue_properties profiling[] = {CL_QUEUE_PROPERTIES, CL_QUEUE_PROFILING_ENABLE, 0};
  const struct {
    const cl_queue_properties* list;
    cl_command_queue_properties bits;
  } cases[] = {{profiling, CL_QUEUE_PROFILING_ENABLE}, {nullptr, 0}};
  for (const auto& [list, bits] : cases) {
    // All bits set matches neither expected value. Otherwise the 0 of the null list could pass
    // without any call having been seen.
    seen = ~cl_command_queue_properties{0};
    // Starts as a failure, so that success has to be written.
    cl_int error = CL_INVALID_VALUE;
    cl_command_queue queue = clCreateCommandQueueWithProperties(context, device, list, &error);
    EXPECT_EQ(error, CL_SUCCESS);
    EXPECT_NE(queue, nullptr);
    EXPECT_EQ(seen, bits);
    clReleaseCommandQueue(queue);
  }
  clReleaseContext(context);
}

TEST(OpenCLLoader, KeepsTheFirstLibraryThatOpens) {
  // The first does not exist. The second is the math library: it opens but has no OpenCL
  // functions, so the entry stays null. Had the search gone on to the third, the entry would be
  // filled.
  const char* paths[] = {"libmissing.so", "libm.so.6", "libOpenCL.so.1"};
  const OpenCLLibrary library(paths);
  EXPECT_TRUE(library.loaded());
  EXPECT_EQ(library.clGetPlatformIDs, nullptr);
}

TEST(OpenCLLoader, SaysSoWhenThereIsNoLibrary) {
  const char* paths[] = {"libmissing.so"};
  // The loader reports the failure on standard output while the library object is being
  // constructed.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(OpenCLLibrary(paths).loaded());
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              testing::HasSubstr("Failed to load OpenCL library, please"));
}

}  // namespace
}  // namespace vexa
