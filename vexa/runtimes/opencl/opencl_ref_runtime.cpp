/*
 * Lets the host reach OpenCL memory by mapping it, and supplies the executor and the allocators
 * that the base runtime builds on. MapBuffer blocks until the memory is mapped and stores the host
 * pointer in the Buffer. UnMapBuffer hands that same pointer back to the queue and clears it, so
 * the two calls belong in pairs around the host's access.
 */
#include "vexa/runtimes/opencl/opencl_ref_runtime.h"

#include "vexa/runtimes/opencl/opencl_allocators.h"

namespace vexa {
namespace {

void* EnqueueMap(cl_command_queue queue, const Buffer& buffer, cl_int* error) {
  constexpr cl_map_flags kReadWrite = CL_MAP_READ | CL_MAP_WRITE;
  const cl_mem memory = buffer.memory<cl::Memory>()->get();
  if (buffer.mem_type == GPU_BUFFER) {
    return clEnqueueMapBuffer(queue, memory, CL_TRUE, kReadWrite, buffer.offset(), buffer.bytes(),
                              0, nullptr, nullptr, error);
  }
  VEXA_CHECK(buffer.mem_type == GPU_IMAGE, "invalid MemoryType: ", buffer.mem_type);
  VEXA_CHECK(buffer.dims.size() == 2, "Just support map 2d image, the shape is: ", buffer.dims);
  // For a 2D image OpenCL demands an origin of 0 and a region of 1 along the third axis. The dims
  // are in pixels, width first.
  const size_t origin[] = {0, 0, 0};
  const size_t region[] = {static_cast<size_t>(buffer.dims[0]), static_cast<size_t>(buffer.dims[1]),
                           1};
  // OpenCL refuses a null row pitch when it maps an image, whereas the slice pitch may be null for
  // a 2D one.
  size_t row_pitch = 0;
  return clEnqueueMapImage(queue, memory, CL_TRUE, kReadWrite, origin, region, &row_pitch, nullptr,
                           0, nullptr, nullptr, error);
}

}  // namespace

VexaStatus OpenclRefRuntime::MapBuffer(Buffer* buffer, bool) {
  VEXA_LATENCY_LOGGER(1, "OpenclRefRuntime Map OpenCL buffer/Image");
  cl_int error = CL_INVALID_VALUE;
  void* mapped = EnqueueMap(GetOpenclExecutor()->command_queue()(), *buffer, &error);
  if (error != CL_SUCCESS) {
    VEXA_LOG(ERROR) << "MapBuffer failed, error: " << OpenCLErrorToString(error)
                    << ", MemoryType: " << buffer->mem_type;
    return VEXA_OUT_OF_RESOURCES;
  }
  buffer->SetData(mapped);
  return VEXA_SUCCESS;
}

VexaStatus OpenclRefRuntime::UnMapBuffer(Buffer* buffer) {
  VEXA_LATENCY_LOGGER(1, "OpenclRefRuntime Unmap OpenCL buffer/Image");
  VEXA_CHECK(buffer->mem_type == MemoryType::GPU_BUFFER ||
             buffer->mem_type == MemoryType::GPU_IMAGE);
  // The unmap needs the very pointer that the map returned, so data() must still hold it here. The
  // command is enqueued without waiting for it.
  const cl_int error = GetOpenclExecutor()->command_queue().enqueueUnmapMemObject(
      *buffer->memory<cl::Memory>(), buffer->data());
  if (error != CL_SUCCESS) {
    VEXA_LOG(ERROR) << "OpenclRefRuntime Unmap buffer failed, error: "
                    << OpenCLErrorToString(error);
  }
  buffer->SetData(nullptr);
  return VEXA_SUCCESS;
}

std::unique_ptr<OpenclExecutor> OpenclRefRuntime::NewExecutor() const {
  return std::make_unique<OpenclExecutor>();
}

OpenclRuntime::Allocators OpenclRefRuntime::NewAllocators() {
  return {std::make_unique<OpenclBufferAllocator>(GetOpenclExecutor()),
          std::make_unique<OpenclImageAllocator>(GetOpenclExecutor())};
}

}  // namespace vexa
