// OpenCL without a link-time dependency on a driver.
//
// The target `opencl_loader` defines the clXxx functions of <CL/cl.h> itself, hidden, and each
// forwards to the driver that `OpenCLLibrary` finds on first use. Where there is no driver, or it
// lacks the function, the call fails with CL_INVALID_PLATFORM.
#pragma once

#include <CL/cl.h>
#include <CL/cl_ext.h>

#include <span>

#include "vexa/opencl_loader/opencl_functions.h"

namespace vexa {

class OpenCLLibrary {
 public:
  // The process-wide driver. It is looked for once and never closed.
  static const OpenCLLibrary& Get();

  // Keeps the first of the paths that opens, however few functions it has.
  explicit OpenCLLibrary(std::span<const char* const> paths);

  bool loaded() const { return handle_ != nullptr; }

  // The driver's functions; null where it lacks one.
#define VEXA_ENTRY(name, arity) decltype(&::name) name = nullptr;
  VEXA_OPENCL_FUNCTIONS(VEXA_ENTRY)
  VEXA_ENTRY(clCreateCommandQueueWithProperties, 4)
#undef VEXA_ENTRY

 private:
  bool Load(std::span<const char* const> paths);
  void* LoadFromPath(const char* path);

  void* handle_ = nullptr;
};

}  // namespace vexa
