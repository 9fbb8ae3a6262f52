#include "facecnn/opencl/environment.h"

#include <string>
#include <vector>

#include "platform/embedded_file.h"
#include "platform/system_log.h"

namespace facecnn {

std::span<const platform::EmbeddedFile> CnnProgramFiles();  // defined by the build

namespace {

// In the order of Kernel.
constexpr std::array<const char*, kKernelCount> kKernelNames = {
    "input_image_transform_channel_1_kernel_program",
    "input_image_transform_channel_3_kernel_program",
    "relu_func_program",
    "batchnorm_func_program",
    "maxpooling_2d_kernel_program",
    "avg_pool_func_program",
    "pad_input_kernel_program",
    "fixed_conv2d_kernel_program",
    "scale_func_program",
    "inner_product_kernel_program",
};

void Log(const std::string& message) {
  platform::system_log(platform::LogPriority::kInfo, "FaceLog", message.c_str());
}

bool Fail(const std::string& message) {
  Log(message);
  return false;
}

bool CreateContext(FixedCNNOpenCLEnv& env) {
  cl_uint count = 0;
  clGetPlatformIDs(0, nullptr, &count);
  if (count == 0) return Fail("fail to get opencl platforms!\n");
  cl_platform_id first = nullptr;
  if (clGetPlatformIDs(1, &first, &count) != CL_SUCCESS || count == 0) {
    return Fail("Failed to find any OpenCL platforms.");
  }

  const cl_context_properties properties[] = {CL_CONTEXT_PLATFORM,
                                              reinterpret_cast<cl_context_properties>(first), 0};
  cl_uint gpus = 0;
  clGetDeviceIDs(first, CL_DEVICE_TYPE_GPU, 0, nullptr, &gpus);
  const cl_device_type type = gpus > 0 ? CL_DEVICE_TYPE_GPU : CL_DEVICE_TYPE_ALL;
  env.context = clCreateContextFromType(properties, type, nullptr, nullptr, nullptr);
  return true;
}

bool CreateQueue(FixedCNNOpenCLEnv& env) {
  size_t bytes = 0;
  if (env.context) clGetContextInfo(env.context, CL_CONTEXT_DEVICES, 0, nullptr, &bytes);
  std::vector<cl_device_id> devices(bytes / sizeof(cl_device_id));
  if (devices.empty()) return Fail("No devices available.");

  cl_int status = clGetContextInfo(env.context, CL_CONTEXT_DEVICES, bytes, devices.data(), nullptr);
  Log("clGetContextInfo errnumber=" + std::to_string(status));
  env.device = devices.front();
  env.queue = clCreateCommandQueue(env.context, env.device, 0, &status);
  Log("clCreateCommandQueue errnumber=" + std::to_string(status));
  return env.queue != nullptr;
}

void LogBuildOutput(const FixedCNNOpenCLEnv& env) {
  size_t size = 0;
  clGetProgramBuildInfo(env.program, env.device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size);
  std::string text(size, '\0');
  clGetProgramBuildInfo(env.program, env.device, CL_PROGRAM_BUILD_LOG, size, text.data(), nullptr);
  Log(std::to_string(size) + ", " + text);
}

bool BuildProgram(FixedCNNOpenCLEnv& env) {
  std::string source;
  for (const platform::EmbeddedFile& file : CnnProgramFiles()) source += file.contents;
  const char* text = source.c_str();
  env.program = clCreateProgramWithSource(env.context, 1, &text, nullptr, nullptr);
  const cl_int status =
      clBuildProgram(env.program, 1, &env.device, "-cl-fast-relaxed-math", nullptr, nullptr);
  if (status == CL_SUCCESS) return true;
  Log("Opencl program build error! errNUM:" + std::to_string(status) + "\n");
  LogBuildOutput(env);
  return false;
}

bool CreateKernels(FixedCNNOpenCLEnv& env) {
  for (int i = 0; i < kKernelCount; ++i) {
    env.kernels[i] = clCreateKernel(env.program, kKernelNames[i], nullptr);
    if (!env.kernels[i]) return Fail("Opencl kernel create error!\n");
  }
  return true;
}

}  // namespace

FixedCNNOpenCLEnv& GetFixedCNNOpenCLEnv() {
  static FixedCNNOpenCLEnv env;
  return env;
}

bool InitFixedCNNOpenCL(FixedCNNOpenCLEnv& env) {
  ReleaseFixedCNNOpenCL(env);
  return CreateContext(env) && CreateQueue(env) && BuildProgram(env) && CreateKernels(env);
}

cl_int ReleaseFixedCNNOpenCL(FixedCNNOpenCLEnv& env) {
  for (cl_kernel kernel : env.kernels) {
    if (kernel) clReleaseKernel(kernel);
  }
  if (env.queue) clReleaseCommandQueue(env.queue);
  if (env.program) clReleaseProgram(env.program);
  if (env.context) clReleaseContext(env.context);
  const cl_int status = env.device ? clReleaseDevice(env.device) : CL_INVALID_DEVICE;
  env = {};
  return status;
}

}  // namespace facecnn
