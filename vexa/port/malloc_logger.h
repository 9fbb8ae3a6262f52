#pragma once

#include <array>
#include <cstddef>
#include <sstream>
#include <string>

namespace vexa {

// Records nothing: what an environment without heap statistics hands out.
class MallocLogger {
 public:
  virtual ~MallocLogger() = default;
};

// On destruction, appends to `stream` every heap counter that changed during its life.
class AndroidMallocLogger : public MallocLogger {
 public:
  using Counters = std::array<size_t, 10>;

  AndroidMallocLogger(std::ostringstream* stream, std::string name);
  ~AndroidMallocLogger() override;

 private:
  std::ostringstream* stream_;
  std::string name_;
  Counters before_;
};

}  // namespace vexa
