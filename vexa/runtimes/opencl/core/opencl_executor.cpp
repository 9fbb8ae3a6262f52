#include "vexa/runtimes/opencl/core/opencl_executor.h"

#include <algorithm>
#include <cstdio>

#include "platform/environment.h"
#include "vexa/runtimes/opencl/core/tuner.h"
#include "vexa/runtimes/opencl/core/vendor_extensions.h"
#include "vexa/utils/check.h"
#include "vexa/utils/environment.h"
#include "vexa/utils/string_util.h"
#include "vexa/utils/version.h"

namespace vexa {
namespace {

struct FoundDevice {
  cl::Platform platform;
  cl::Device device;
};

// The driver starts its devices here, and may set environment variables as it does.
std::optional<FoundDevice> FindDevice() {
  const platform::EnvironmentChange driver_start;
  std::vector<cl::Platform> platforms;
  if (cl::Platform::get(&platforms) != CL_SUCCESS || platforms.empty()) {
    VEXA_LOG(ERROR) << "No OpenCL platforms found";
    return std::nullopt;
  }
  std::vector<cl::Device> devices;
  if (platforms[0].getDevices(CL_DEVICE_TYPE_ALL, &devices) != CL_SUCCESS || devices.empty()) {
    VEXA_LOG(ERROR) << "No OpenCL devices found";
    return std::nullopt;
  }
  const auto gpu = std::ranges::find_if(devices, [](const cl::Device& device) {
    return (device.getInfo<CL_DEVICE_TYPE>() & CL_DEVICE_TYPE_GPU) != 0;
  });
  if (gpu != devices.end()) return FoundDevice{platforms[0], *gpu};
  VEXA_VLOG(1) << "No GPU device found";
  return FoundDevice{platforms[0], devices[0]};
}

template <typename T>
T AskDevice(const cl::Device& device, cl_device_info name) {
  T value = 0;
  return StatusOf(device.getInfo(name, &value)).ok() ? value : 0;
}

size_t AskKernel(const cl::Kernel& kernel, const cl::Device& device,
                 cl_kernel_work_group_info name) {
  size_t value = 0;
  return StatusOf(kernel.getWorkGroupInfo(device, name, &value)).ok() ? value : 0;
}

// Whether a device's list of extensions names this one, as a whole word.
bool HasExtension(const std::string& extensions, std::string_view extension) {
  const std::vector<std::string> listed = Split(extensions, ' ');
  return std::ranges::find(listed, extension) != listed.end();
}

// Levels run from 1, low, to 3, high. Any other asks for nothing.
void AddAdrenoHint(cl_context_properties hint, int level,
                   std::vector<cl_context_properties>* properties) {
  if (level < 1 || level > 3) return;
  properties->push_back(hint);
  properties->push_back(hint + 4 - level);
}

void PrintKernelOutput(const char* text, size_t length, size_t /*complete*/, void* /*user_data*/) {
  std::fwrite(text, 1, length, stdout);
}

}  // namespace

OpenclExecutor::~OpenclExecutor() {
  if (command_queue_() != nullptr) command_queue_.finish();
}

VexaStatus OpenclExecutor::Init(std::shared_ptr<GPUContext> opencl_context,
                                GPUPriorityHint gpu_priority_hint, GPUPerfHint gpu_perf_hint) {
  if (opencl_context == nullptr) return {VEXA_INVALID_ARGS, "OpenCL needs a GPU context"};
  opencl_context_ = std::move(opencl_context);

  const std::optional<FoundDevice> found = FindDevice();
  if (!found) return VEXA_OUT_OF_RESOURCES;
  platform_ = found->platform;
  device_ = found->device;
  const std::string platform_version = platform_.getInfo<CL_PLATFORM_VERSION>();
  platform_info_ = MakeString(platform_.getInfo<CL_PLATFORM_NAME>(), ", ",
                              platform_.getInfo<CL_PLATFORM_PROFILE>(), ", ", platform_version,
                              ", ", GetVexaVersion());
  VEXA_VLOG(1) << "Using platform: " << platform_info_;

  InitGpuDeviceProperty(device_);
  if (kind_.opencl_version == OpenCLVersion::CL_VER_UNKNOWN) {
    return {VEXA_UNSUPPORTED, "opencl_version_ != OpenCLVersion::CL_VER_UNKNOWN"};
  }
  is_profiling_enabled_ = opencl_tuner()->tuning_mode() || IsEnvSwitchOn("VEXA_OPENCL_PROFILING");
  VEXA_RETURN_IF_ERROR(CreateContextAndQueue(gpu_priority_hint, gpu_perf_hint));

  programs_ = std::make_unique<ProgramBuilder>(
      BuildTarget{context_, device_, kind_, platform_version, platform_info_});
  programs_->ValidateProgramCaches(*opencl_context_);
  device_.getInfo(CL_DEVICE_GLOBAL_MEM_CACHE_SIZE, &device_global_mem_cache_size_);
  device_.getInfo(CL_DEVICE_MAX_COMPUTE_UNITS, &device_compute_units_);
  out_of_range_check_ = IsEnvSwitchOn("VEXA_OUT_OF_RANGE_CHECK");
  return VEXA_SUCCESS;
}

void OpenclExecutor::InitGpuDeviceProperty(const cl::Device& device) {
  const std::string name = device.getInfo<CL_DEVICE_NAME>();
  VEXA_VLOG(1) << "Using device: " << name;
  kind_ = ClassifyDevice(name, device.getInfo<CL_DEVICE_VERSION>());
}

std::vector<cl_context_properties> OpenclExecutor::ContextProperties(GPUPriorityHint priority,
                                                                     GPUPerfHint perf) const {
  // A driver refuses the whole context if one of its properties belongs to an extension that the
  // device does not list.
  const std::string extensions = device_.getInfo<CL_DEVICE_EXTENSIONS>();
  std::vector<cl_context_properties> properties;
  if (IsAdrenoWithOpencl2()) {
    if (HasExtension(extensions, "cl_qcom_perf_hint")) {
      AddAdrenoHint(qualcomm::kPerfHint, perf, &properties);
    }
    if (HasExtension(extensions, "cl_qcom_priority_hint")) {
      AddAdrenoHint(qualcomm::kPriorityHint, priority, &properties);
    }
    properties.push_back(0);
  } else if (gpu_type() == GPUType::MALI && is_profiling_enabled_ &&
             HasExtension(extensions, "cl_arm_printf")) {
    constexpr cl_context_properties kPrintfBufferBytes = 0x1000;
    properties = {CL_CONTEXT_PLATFORM,
                  reinterpret_cast<cl_context_properties>(platform_()),
                  CL_PRINTF_CALLBACK_ARM,
                  reinterpret_cast<cl_context_properties>(&PrintKernelOutput),
                  CL_PRINTF_BUFFERSIZE_ARM,
                  kPrintfBufferBytes,
                  0};
  }
  return properties;
}

VexaStatus OpenclExecutor::CreateContextAndQueue(GPUPriorityHint priority, GPUPerfHint perf) {
  const std::vector<cl_context_properties> properties = ContextProperties(priority, perf);
  cl_int error = CL_SUCCESS;
  context_ = cl::Context(device_, properties.empty() ? nullptr : properties.data(), nullptr,
                         nullptr, &error);
  if (error != CL_SUCCESS) {
    VEXA_LOG(ERROR) << "Failed to create OpenCL Context: " << OpenCLErrorToString(error);
    return VEXA_OUT_OF_RESOURCES;
  }
  const cl_command_queue_properties mode = is_profiling_enabled_ ? CL_QUEUE_PROFILING_ENABLE : 0;
  command_queue_ = cl::CommandQueue(context_, device_, mode, &error);
  if (error != CL_SUCCESS) {
    VEXA_LOG(ERROR) << "Failed to create OpenCL CommandQueue: " << OpenCLErrorToString(error);
    return VEXA_OUT_OF_RESOURCES;
  }
  return VEXA_SUCCESS;
}

bool OpenclExecutor::IsOpenclAvailable() const {
  constexpr uint64_t kMinWorkGroupSize = 64;
  return programs_ != nullptr && GetDeviceMaxWorkGroupSize() >= kMinWorkGroupSize;
}

void OpenclExecutor::SetOpenclContext(std::shared_ptr<GPUContext> opencl_context) {
  VEXA_REQUIRE(opencl_context != nullptr);
  opencl_context_ = std::move(opencl_context);
}

bool OpenclExecutor::IsAdrenoWithOpencl2() const {
  return gpu_type() == GPUType::QUALCOMM_ADRENO &&
         kind_.opencl_version >= OpenCLVersion::CL_VER_2_0;
}

bool OpenclExecutor::IsNonUniformWorkgroupsSupported() const { return IsAdrenoWithOpencl2(); }

uint64_t OpenclExecutor::GetDeviceMaxWorkGroupSize() const {
  return AskDevice<size_t>(device_, CL_DEVICE_MAX_WORK_GROUP_SIZE);
}

uint64_t OpenclExecutor::GetDeviceMaxMemAllocSize() const {
  return AskDevice<cl_ulong>(device_, CL_DEVICE_MAX_MEM_ALLOC_SIZE);
}

bool OpenclExecutor::IsImageSupported() const {
  return AskDevice<cl_bool>(device_, CL_DEVICE_IMAGE_SUPPORT) == CL_TRUE;
}

std::vector<uint64_t> OpenclExecutor::GetMaxImage2DSize() const {
  const size_t height = AskDevice<size_t>(device_, CL_DEVICE_IMAGE2D_MAX_HEIGHT);
  const size_t width = AskDevice<size_t>(device_, CL_DEVICE_IMAGE2D_MAX_WIDTH);
  if (width == 0 || height == 0) return {};
  return {width, height};
}

uint64_t OpenclExecutor::GetKernelMaxWorkGroupSize(const cl::Kernel& kernel) const {
  // A CPU allows thousands of items, but gives each group to one core: a layer would keep few busy.
  constexpr size_t kMostOnCpu = 128;
  const size_t items = AskKernel(kernel, device_, CL_KERNEL_WORK_GROUP_SIZE);
  return device_.getInfo<CL_DEVICE_TYPE>() == CL_DEVICE_TYPE_CPU ? std::min(items, kMostOnCpu)
                                                                 : items;
}

uint64_t OpenclExecutor::GetKernelWaveSize(const cl::Kernel& kernel) const {
  return AskKernel(kernel, device_, qualcomm::kKernelWaveSize);
}

CallStats OpenclExecutor::GetCallStats(const cl::Event& event) {
  const auto micros = [&event](cl_profiling_info moment) {
    cl_ulong nanoseconds = 0;
    event.getProfilingInfo(moment, &nanoseconds);
    return static_cast<int64_t>(nanoseconds / 1000);
  };
  return {micros(CL_PROFILING_COMMAND_START), micros(CL_PROFILING_COMMAND_END)};
}

VexaStatus OpenclExecutor::BuildKernel(const std::string& program_name,
                                       const std::string& kernel_name,
                                       const std::set<std::string>& built_options,
                                       cl::Kernel* kernel) {
  return programs_->BuildKernel(*opencl_context_, program_name, kernel_name, built_options, kernel);
}

IONType DetectOpenclIonType() {
  const std::optional<FoundDevice> found = FindDevice();
  if (!found) return IONType::NONE_ION;
  if (HasExtension(found->device.getInfo<CL_DEVICE_EXTENSIONS>(), "cl_qcom_ion_host_ptr")) {
    return IONType::QUALCOMM_ION;
  }
  const void* import_memory =
      clGetExtensionFunctionAddressForPlatform(found->platform(), "clImportMemoryARM");
  return import_memory != nullptr ? IONType::MTK_ION : IONType::NONE_ION;
}

}  // namespace vexa
