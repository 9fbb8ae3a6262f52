/*
 * Builds a temporary device root whose library folder holds links for one memory type only, and
 * points QOHDR_ROOT at it until destruction puts the old root back.
 */
#include "tests/vexa/support/vendor_memory_stand_in.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/device.h"
#include "vexa/utils/check.h"

namespace vexa::test {

ScopedVendorMemory::ScopedVendorMemory(RpcmemType type)
    : root_(MakeString(testing::TempDir(), "vexa_device_", getpid())),
      previous_root_(platform::device_path("")),
      library_(VEXA_CHECK_NOTNULL(dlopen(VENDOR_MEMORY_STAND_IN, RTLD_NOW))),
      state_(static_cast<VendorMemoryState*>(dlsym(library_, "stand_in_state"))) {
  // Indexed by the numeric value of `type`, so the rows must follow the enum's order.
  const std::vector<const char*> kLibraries[] = {
      {"libcdsprpc.so"}, {"libion_mtk.so", "libion.so"}, {"libdmabufheap.so"}};
  const std::filesystem::path folder = root_ + "/vendor/lib64";
  std::filesystem::create_directories(folder);
  for (const char* name : kLibraries[type]) {
    std::filesystem::create_symlink(VENDOR_MEMORY_STAND_IN, folder / name);
  }
  setenv("QOHDR_ROOT", root_.c_str(), 1);
  *state_ = {};
}

ScopedVendorMemory::~ScopedVendorMemory() {
  setenv("QOHDR_ROOT", previous_root_.c_str(), 1);
  // Removes the links themselves, not the library they point to.
  std::filesystem::remove_all(root_);
  dlclose(library_);
}

}  // namespace vexa::test
