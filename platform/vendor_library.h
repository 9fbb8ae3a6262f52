#pragma once

#include <string>

namespace platform {

// A library of the device's maker, which may or may not be there. Away from a phone it is looked
// for in the device's /vendor/lib64, where a test can put a stand-in.
class VendorLibrary {
 public:
  explicit VendorLibrary(const std::string& name);
  ~VendorLibrary();
  VendorLibrary(const VendorLibrary&) = delete;
  VendorLibrary& operator=(const VendorLibrary&) = delete;

  // Points `function` at the entry of that name. False if the library or the entry is missing.
  template <typename Function>
  bool resolve(const char* name, Function*& function) const {
    function = reinterpret_cast<Function*>(find(name));
    return function != nullptr;
  }

 private:
  void* find(const char* name) const;

  void* handle_;
};

}  // namespace platform
