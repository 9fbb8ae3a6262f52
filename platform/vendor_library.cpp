/*
 * Wraps a dynamically loaded library whose absence is no error: a null handle makes each lookup
 * give null.
 */
#include "platform/vendor_library.h"

#include <dlfcn.h>

#include "platform/device.h"

namespace platform {

VendorLibrary::VendorLibrary(const std::string& name) {
#ifdef __ANDROID__
  handle_ = dlopen(name.c_str(), RTLD_LAZY);
#else
  handle_ = dlopen(device_path("/vendor/lib64/" + name).c_str(), RTLD_LAZY);
#endif
}

// Entries found through this object must not be called after it is gone, as dlclose may unload
// their code.
VendorLibrary::~VendorLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

void* VendorLibrary::find(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

}  // namespace platform
