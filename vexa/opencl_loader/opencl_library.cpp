#include "vexa/opencl_loader/opencl_library.h"

#include <dlfcn.h>

#include <vector>

#include "vexa/utils/logging.h"

namespace vexa {
namespace {

std::vector<const char*> DriverPaths() {
  // The `oclgrind` command preloads its simulator, and means it to take the driver's place.
  constexpr const char* kSimulator = "liboclgrind-rt.so";
  if (dlopen(kSimulator, RTLD_LAZY | RTLD_NOLOAD) != nullptr) return {kSimulator};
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
  void* handle = dlopen(path, RTLD_LAZY);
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
