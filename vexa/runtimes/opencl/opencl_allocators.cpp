/*
 * Allocates OpenCL buffers and images, each behind a `cl::Memory` on the heap whose address is the
 * caller's handle. `New` checks the request, creates the wrapper and leaves the OpenCL call to the
 * virtual `Create`, so an allocator for other memory replaces just that step. A failure in
 * `Create` is logged and reported as a lack of resources.
 */
#include "vexa/runtimes/opencl/opencl_allocators.h"

#include "vexa/runtimes/opencl/core/opencl_util.h"
#include "vexa/utils/check.h"

namespace vexa {
namespace {

// `CL_MEM_ALLOC_HOST_PTR` asks the driver for memory that the host can map.
constexpr cl_mem_flags kMappable = CL_MEM_READ_WRITE | CL_MEM_ALLOC_HOST_PTR;

// For the log.
const char* KindOfMemory(const OpenclExecutor* executor) {
  return executor->ion_type() == IONType::NONE_ION ? "OpenCL" : "OpenCL ION";
}

}  // namespace

VexaStatus OpenclBufferAllocator::New(const MemInfo& info, void** result) {
  VEXA_CHECK(info.mem_type == MemoryType::GPU_BUFFER);
  const index_t bytes = info.bytes();
  // `*result` is not written here, so it keeps whatever the caller put there.
  if (bytes == 0) return VEXA_SUCCESS;
  VEXA_VLOG(executor_->ion_type() == IONType::NONE_ION ? 3 : 1)
      << "Allocate " << KindOfMemory(executor_) << " buffer: " << bytes;
  if (ShouldMockRuntimeFailure()) return VEXA_OUT_OF_RESOURCES;

  // The wrapper exists before `Create` runs because an override may record its address as a key.
  // Until it is released to the caller, the smart pointer deletes it on failure.
  auto buffer = std::make_unique<cl::Memory>();
  if (const cl_int error = Create(bytes, buffer.get()); error != CL_SUCCESS) {
    VEXA_LOG(WARNING) << "Allocate " << KindOfMemory(executor_) << " Buffer with " << bytes
                      << " bytes failed because of " << OpenCLErrorToString(error);
    *result = nullptr;
    return VEXA_OUT_OF_RESOURCES;
  }
  *result = buffer.release();
  return VEXA_SUCCESS;
}

cl_int OpenclBufferAllocator::Create(size_t bytes, cl::Memory* buffer) {
  cl_int error = CL_SUCCESS;
  *buffer = cl::Buffer(executor_->context(), kMappable, bytes, nullptr, &error);
  return error;
}

void OpenclBufferAllocator::Delete(void* data) {
  VEXA_LATENCY_LOGGER(1, "Free ", KindOfMemory(executor_), " buffer");
  // Destroying the wrapper drops its reference to the OpenCL object. If a subclass has already
  // emptied the wrapper, only the heap memory is left to free.
  delete static_cast<cl::Memory*>(data);
}

VexaStatus OpenclImageAllocator::New(const MemInfo& info, void** result) {
  VEXA_CHECK(info.mem_type == MemoryType::GPU_IMAGE && info.dims.size() == 2);
  const index_t width = info.dims[0];
  const index_t height = info.dims[1];
  VEXA_REQUIRE(width != 0 && height != 0, "Image shape's size must equal 2 and dim must not be 0.");
  VEXA_LATENCY_LOGGER(1, "Allocate ", KindOfMemory(executor_), " image: ", width, ", ", height);
  if (ShouldMockRuntimeFailure()) return VEXA_OUT_OF_RESOURCES;

  // The format has four channels, so one pixel holds four values and the width counts pixels, not
  // single values.
  const cl::ImageFormat format(CL_RGBA, OpenclUtil::ImageChannelTypeOf(info.data_type));
  auto image = std::make_unique<cl::Memory>();
  const cl_int error = Create(format, width, height, image.get());
  if (error == CL_SUCCESS) {
    *result = image.release();
    return VEXA_SUCCESS;
  }
  VEXA_LOG(WARNING) << "Allocate OpenCL image with shape: [" << width << ", " << height
                    << "] failed because of " << OpenCLErrorToString(error);
  // The limits help only when the size was the reason for the failure, and they are skipped if the
  // executor has none to give.
  if (const auto most = executor_->GetMaxImage2DSize();
      error == CL_INVALID_IMAGE_SIZE && !most.empty()) {
    VEXA_LOG(WARNING) << "The allowable OpenCL image size is: " << most[0] << "x" << most[1];
  }
  *result = nullptr;
  return VEXA_OUT_OF_RESOURCES;
}

cl_int OpenclImageAllocator::Create(const cl::ImageFormat& format, size_t width, size_t height,
                                    cl::Memory* image) {
  cl_int error = CL_SUCCESS;
  *image = cl::Image2D(executor_->context(), kMappable, format, width, height, 0, nullptr, &error);
  return error;
}

void OpenclImageAllocator::Delete(void* data) {
  VEXA_LATENCY_LOGGER(1, "Free OpenCL image");
  delete static_cast<cl::Memory*>(data);
}

}  // namespace vexa
