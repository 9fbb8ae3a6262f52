#include "vexa/opencl_loader/opencl_library.h"

#include <dlfcn.h>
#include <link.h>

#include <string_view>
#include <vector>

#include "vexa/utils/logging.h"

namespace vexa {
namespace {

// Stands for dlopen's null: the functions as the process itself finds them, preloads first.
constexpr const char* kThisProcess = "this process";

// The `oclgrind` command preloads its simulator by its full path, under the soname libOpenCL.so.
bool SimulatorIsPreloaded() {
  const auto is_simulator = [](dl_phdr_info* object, size_t, void*) {
    return static_cast<int>(std::string_view(object->dlpi_name).ends_with("/liboclgrind-rt.so"));
  };
  return dl_iterate_phdr(is_simulator, nullptr) != 0;
}

std::vector<const char*> DriverPaths() {
  // The simulator is meant to take the driver's place. Whatever is preloaded in front of it, such
  // as a lock around every call, must stay in front of it.
  if (SimulatorIsPreloaded()) return {kThisProcess};
  return {
      "libOpenCL.so",
      "/system/vendor/lib64/libOpenCL.so",
      "/system/lib64/libOpenCL.so",
      "/system/vendor/lib64/egl/libGLES_mali.so",
      "/system/lib64/egl/libGLES_mali.so",
      "/vendor/lib64/libPVROCL.so",
      "/system/vendor/lib64/libPVROCL.so",
      "/data/data/org.pocl.libs/files/lib64/libpocl.so",
      "libOpenCL-pixel.so",
      "/usr/lib/aarch64-linux-gnu/libOpenCL.so",
      "libOpenCL.so.1",  // a desktop without the development package
  };
}

void* Resolve(void* handle, const char* name, const char* path) {
  void* address = dlsym(handle, name);
  if (address != nullptr) {
    VEXA_VLOG(2) << "Loaded " << name << " from " << path;
  } else {
    VEXA_VLOG(1) << "Failed to load " << name << " from " << path;
  }
  return address;
}

}  // namespace

const OpenCLLibrary& OpenCLLibrary::Get() {
  static OpenCLLibrary library(DriverPaths());
  return library;
}

OpenCLLibrary::OpenCLLibrary(std::span<const char* const> paths) {
  if (!Load(paths)) {
    VEXA_LOG(ERROR) << "Failed to load OpenCL library, please make sure there exists OpenCL "
                       "library on your device, and your APP have right to access the library.";
  }
}

bool OpenCLLibrary::Load(std::span<const char* const> paths) {
  for (const char* path : paths) {
    VEXA_VLOG(2) << "Loading OpenCL from " << path;
    handle_ = LoadFromPath(path);
    if (loaded()) return true;
  }
  return false;
}

void* OpenCLLibrary::LoadFromPath(const char* path) {
  void* handle = dlopen(path == kThisProcess ? nullptr : path, RTLD_LAZY);
  if (handle == nullptr) {
    VEXA_VLOG(2) << "Failed to load OpenCL library from path " << path
                 << " error code: " << dlerror();
    return nullptr;
  }
#define VEXA_RESOLVE(name, arity) \
  name = reinterpret_cast<decltype(name)>(Resolve(handle, #name, path));
  VEXA_OPENCL_FUNCTIONS(VEXA_RESOLVE)
  VEXA_RESOLVE(clCreateCommandQueueWithProperties, 4)
#undef VEXA_RESOLVE
  return handle;
}

}  // namespace vexa
