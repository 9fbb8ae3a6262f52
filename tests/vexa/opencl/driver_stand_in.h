#pragma once

#include <map>
#include <string>
#include <vector>

#include "vexa/opencl_loader/opencl_library.h"
#include "vexa/runtimes/opencl/core/device_kind.h"

namespace vexa::test {

struct RecordedLaunch {
  std::string kernel;  // its symbol
  std::vector<size_t> offset, global, local;
};

// For its life it sits between the engine and the real driver. It records what passes, fails on
// request, and can pose as a phone's driver with its extensions for shared memory.
struct DriverStandIn {
  static constexpr size_t kIonPadding = 64;      // bytes that a Qualcomm GPU wants behind an object
  static constexpr size_t kPitchAlignment = 16;  // pixels

  DriverStandIn();
  ~DriverStandIn();
  DriverStandIn(const DriverStandIn&) = delete;

  // The launches of one kernel, by its plain name.
  std::vector<RecordedLaunch> LaunchesOf(const std::string& kernel) const;

  // What it says. An empty text leaves the real one.
  std::string device_name;
  std::string device_version;
  std::string platform_version;
  std::string device_extensions;  // beside that of its shared memory
  IONType ion_type = IONType::NONE_ION;

  // How it fails.
  size_t largest_work_group = SIZE_MAX;  // larger ones are refused only when they are launched
  int objects_until_failure = -1;        // buffers and images; negative for never
  bool fail_mapping = false;
  bool tells_image_sizes = true;

  // What it has seen.
  int compiled_sources = 0;
  int loaded_binaries = 0;
  int arguments_set = 0;
  int maps = 0;
  int objects_in_shared_memory = 0;
  std::map<cl_mem, int> references;  // to the buffers and images that are alive
  std::vector<RecordedLaunch> launches;
  std::vector<cl_context_properties> context_properties;
  cl_context context = nullptr;  // the latest

  const OpenCLLibrary real;
};

}  // namespace vexa::test
