// The OpenCL state that all networks share. Kernel arguments are set on shared objects, so only one
// network at a time may run on OpenCL.
#pragma once

#include <CL/cl.h>

#include <array>

namespace facecnn {

enum class Kernel {
  kInputChannel1,
  kInputChannel3,
  kRelu,
  kBatchNorm,
  kMaxPool,
  kAveragePool,
  kPadInput,
  kConv,
  kScale,
  kInnerProduct,
};
inline constexpr int kKernelCount = 10;

struct FixedCNNOpenCLEnv {
  cl_device_id device = nullptr;
  cl_context context = nullptr;
  cl_command_queue queue = nullptr;  // in order
  cl_program program = nullptr;
  std::array<cl_kernel, kKernelCount> kernels{};  // by Kernel
};

// Empty until it is initialized, which must happen before a model is loaded for OpenCL.
FixedCNNOpenCLEnv& GetFixedCNNOpenCLEnv();

// Takes the first platform's GPU, or any of its devices if it has none, and builds the kernels.
// Whatever `env` held is released first.
bool InitFixedCNNOpenCL(FixedCNNOpenCLEnv& env);

// Empties `env` and returns the status of releasing the device.
cl_int ReleaseFixedCNNOpenCL(FixedCNNOpenCLEnv& env);

}  // namespace facecnn
