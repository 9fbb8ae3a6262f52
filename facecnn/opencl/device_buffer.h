// Memory in the context of GetFixedCNNOpenCLEnv(). A buffer that could not be made is null, and
// every operation on a null buffer fails.
#pragma once

#include <CL/cl.h>

#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>

namespace facecnn {

struct ReleaseMemObject {
  void operator()(cl_mem buffer) const { clReleaseMemObject(buffer); }
};
using DeviceBuffer = std::unique_ptr<std::remove_pointer_t<cl_mem>, ReleaseMemObject>;

// Room for `count` activations.
DeviceBuffer AllocateActivations(int count);

// A read-only copy of host memory.
DeviceBuffer UploadBytes(std::span<const std::byte> bytes);
template <class Values>
DeviceBuffer Upload(const Values& values) {
  return UploadBytes(std::as_bytes(std::span(values)));
}

// A reference to `count` activations of `buffer`, from element `offset` on.
DeviceBuffer ViewActivations(cl_mem buffer, int offset, int count);

// Reading and writing block; copying is only enqueued.
bool ReadActivations(cl_mem buffer, std::span<int16_t> values);
bool WriteActivations(cl_mem buffer, std::span<const int16_t> values);
bool CopyActivations(cl_mem source, cl_mem destination, int count);

}  // namespace facecnn
