// The process's environment, which a driver may change as it starts.
#pragma once

#include <mutex>
#include <shared_mutex>
#include <string>

namespace platform {

// A variable of the environment, empty if it is not set. The library reads the environment only
// through this, so that no read overlaps an EnvironmentChange on another thread: the C library's
// getenv follows the array that setenv may move and free meanwhile.
std::string environment_variable(const char* name);

// Holds the other threads' reads of the environment back for the length of a scope, around a call
// that may change it: an OpenCL driver may set variables for itself as it starts its devices. The
// thread that holds it still reads, the log included.
class EnvironmentChange {
 public:
  EnvironmentChange();
  ~EnvironmentChange();

 private:
  std::unique_lock<std::shared_mutex> lock_;
};

}  // namespace platform
