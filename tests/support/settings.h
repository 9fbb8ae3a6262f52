// The device's settings, changed for the length of a scope.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/scoped_environment.h"

namespace qohdr::test {

// Also empties the library's property cache, coming and going.
class ScopedProperty {
 public:
  ScopedProperty(const char* name, const char* value);
  ScopedProperty(const ScopedProperty&) = delete;
  ~ScopedProperty();

 private:
  const char* name_;
};

// Stands in for a loaded tuning file.
class ScopedTuning {
 public:
  explicit ScopedTuning(const std::string& yaml);
  ScopedTuning(const ScopedTuning&) = delete;
  ~ScopedTuning();
};

// A device file system of its own, with an empty /data/vendor/camera.
class ScopedDeviceRoot {
 public:
  ScopedDeviceRoot();
  ~ScopedDeviceRoot();

  // Where a device path lies; its folder exists afterwards.
  std::filesystem::path path(const std::string& device_path) const;

 private:
  std::string root_;
  ScopedEnvironment variable_;
};

}  // namespace qohdr::test
