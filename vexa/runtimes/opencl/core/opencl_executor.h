#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vexa/core/engine_settings.h"
#include "vexa/core/run_metadata.h"
#include "vexa/runtimes/opencl/core/program_builder.h"

namespace vexa {

// An engine's handle on the GPU: the device, a context, one in-order queue and the programs. Where
// the platform has no GPU, its first device stands in.
class OpenclExecutor {
 public:
  virtual ~OpenclExecutor();

  // Call it once, and nothing else unless it has succeeded.
  VexaStatus Init(std::shared_ptr<GPUContext> opencl_context, GPUPriorityHint gpu_priority_hint,
                  GPUPerfHint gpu_perf_hint);
  // Whether `Init` has succeeded on a device with work groups that are large enough.
  bool IsOpenclAvailable() const;

  void SetOpenclContext(std::shared_ptr<GPUContext> opencl_context);
  std::shared_ptr<Tuner> opencl_tuner() const { return opencl_context_->tuner(); }

  const cl::Platform& platform() const { return platform_; }
  const cl::Device& device() const { return device_; }
  const cl::Context& context() const { return context_; }
  const cl::CommandQueue& command_queue() const { return command_queue_; }

  virtual IONType ion_type() const { return IONType::NONE_ION; }
  GPUType gpu_type() const { return kind_.gpu_type; }
  const std::string& platform_info() const { return platform_info_; }
  uint64_t device_global_mem_cache_size() const { return device_global_mem_cache_size_; }
  uint32_t device_compute_units() const { return device_compute_units_; }
  bool is_profiling_enabled() const { return is_profiling_enabled_; }
  bool IsOutOfRangeCheckEnabled() const { return out_of_range_check_; }
  bool IsNonUniformWorkgroupsSupported() const;

  // These ask the driver. If it fails they log that, and answer 0, false or nothing.
  uint64_t GetDeviceMaxWorkGroupSize() const;
  uint64_t GetDeviceMaxMemAllocSize() const;
  bool IsImageSupported() const;
  std::vector<uint64_t> GetMaxImage2DSize() const;  // {width, height}
  uint64_t GetKernelMaxWorkGroupSize(const cl::Kernel& kernel) const;
  uint64_t GetKernelWaveSize(const cl::Kernel& kernel) const;

  // The times of an event that has finished, if profiling is enabled.
  static CallStats GetCallStats(const cl::Event& event);

  // See `ProgramBuilder`.
  VexaStatus BuildKernel(const std::string& program_name, const std::string& kernel_name,
                         const std::set<std::string>& built_options, cl::Kernel* kernel);
  void StoreCompiledPrograms() { programs_->StoreCompiledPrograms(*opencl_context_); }

 protected:
  virtual void InitGpuDeviceProperty(const cl::Device& device);

 private:
  bool IsAdrenoWithOpencl2() const;
  // Ends in 0, or is empty.
  std::vector<cl_context_properties> ContextProperties(GPUPriorityHint priority,
                                                       GPUPerfHint perf) const;
  VexaStatus CreateContextAndQueue(GPUPriorityHint priority, GPUPerfHint perf);

  std::shared_ptr<GPUContext> opencl_context_;
  cl::Platform platform_;
  cl::Device device_;
  cl::Context context_;
  cl::CommandQueue command_queue_;
  std::unique_ptr<ProgramBuilder> programs_;  // null until `Init` has succeeded

  DeviceKind kind_;
  std::string platform_info_;
  bool is_profiling_enabled_ = false;
  bool out_of_range_check_ = false;
  uint64_t device_global_mem_cache_size_ = 0;  // bytes
  uint32_t device_compute_units_ = 0;
};

// The shared memory that an executor's device would take. NONE_ION if there is no device.
IONType DetectOpenclIonType();

}  // namespace vexa
