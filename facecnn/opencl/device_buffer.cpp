#include "facecnn/opencl/device_buffer.h"

#include "facecnn/opencl/environment.h"

namespace facecnn {
namespace {

DeviceBuffer Create(cl_mem_flags flags, size_t bytes, const void* host) {
  cl_context context = GetFixedCNNOpenCLEnv().context;
  if (!context) return nullptr;
  return DeviceBuffer(clCreateBuffer(context, flags, bytes, const_cast<void*>(host), nullptr));
}

}  // namespace

DeviceBuffer AllocateActivations(int count) {
  return Create(CL_MEM_READ_WRITE, count * sizeof(int16_t), nullptr);
}

DeviceBuffer UploadBytes(std::span<const std::byte> bytes) {
  return Create(CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, bytes.size(), bytes.data());
}

DeviceBuffer ViewActivations(cl_mem buffer, int offset, int count) {
  if (!buffer) return nullptr;
  if (offset == 0) return DeviceBuffer(clRetainMemObject(buffer) == CL_SUCCESS ? buffer : nullptr);
  const cl_buffer_region region{offset * sizeof(int16_t), count * sizeof(int16_t)};
  return DeviceBuffer(
      clCreateSubBuffer(buffer, CL_MEM_READ_ONLY, CL_BUFFER_CREATE_TYPE_REGION, &region, nullptr));
}

bool ReadActivations(cl_mem buffer, std::span<int16_t> values) {
  return buffer &&
         clEnqueueReadBuffer(GetFixedCNNOpenCLEnv().queue, buffer, CL_TRUE, 0, values.size_bytes(),
                             values.data(), 0, nullptr, nullptr) == CL_SUCCESS;
}

bool WriteActivations(cl_mem buffer, std::span<const int16_t> values) {
  return buffer &&
         clEnqueueWriteBuffer(GetFixedCNNOpenCLEnv().queue, buffer, CL_TRUE, 0, values.size_bytes(),
                              values.data(), 0, nullptr, nullptr) == CL_SUCCESS;
}

bool CopyActivations(cl_mem source, cl_mem destination, int count) {
  return source && destination &&
         clEnqueueCopyBuffer(GetFixedCNNOpenCLEnv().queue, source, destination, 0, 0,
                             count * sizeof(int16_t), 0, nullptr, nullptr) == CL_SUCCESS;
}

}  // namespace facecnn
