#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <concepts>
#include <initializer_list>

#include "facecnn/opencl/device_buffer.h"
#include "facecnn/opencl/environment.h"

namespace facecnn {
namespace internal {

template <class Number>
requires std::same_as<Number, cl_int> || std::same_as<Number, cl_float>
bool SetArgument(cl_kernel kernel, cl_uint index, Number value) {
  return clSetKernelArg(kernel, index, sizeof(value), &value) == CL_SUCCESS;
}

inline bool SetArgument(cl_kernel kernel, cl_uint index, cl_mem buffer) {
  return buffer && clSetKernelArg(kernel, index, sizeof(cl_mem), &buffer) == CL_SUCCESS;
}

inline bool SetArgument(cl_kernel kernel, cl_uint index, const DeviceBuffer& buffer) {
  return SetArgument(kernel, index, buffer.get());
}

}  // namespace internal

// Enqueues a kernel over a grid of one to three dimensions; the driver picks the work-group size.
// Fails if a buffer among the arguments is null.
template <class... Arguments>
bool Launch(Kernel which, std::initializer_list<int> grid, const Arguments&... arguments) {
  const FixedCNNOpenCLEnv& env = GetFixedCNNOpenCLEnv();
  cl_kernel kernel = env.kernels[static_cast<int>(which)];
  std::array<size_t, 3> sizes{};
  std::ranges::copy(grid, sizes.begin());
  cl_uint index = 0;
  return kernel && (internal::SetArgument(kernel, index++, arguments) && ...) &&
         clEnqueueNDRangeKernel(env.queue, kernel, grid.size(), nullptr, sizes.data(), nullptr, 0,
                                nullptr, nullptr) == CL_SUCCESS;
}

// 0 for 0.
constexpr int FloorLog2(unsigned value) { return std::countr_zero(std::bit_floor(value | 1)); }

// For a layer that picks its own work-group: the power of two above `count`, at most 1024.
constexpr int LocalSize1D(int count) { return 1 << std::min(FloorLog2(count) + 1, 10); }

// The same for the first and last side of a grid, with at most 1024 items in all.
constexpr std::array<int, 2> LocalSize2D(const std::array<int, 3>& grid) {
  const int first = LocalSize1D(grid[0]);
  return {first, std::min(1024 / first, LocalSize1D(grid[2]))};
}

}  // namespace facecnn
