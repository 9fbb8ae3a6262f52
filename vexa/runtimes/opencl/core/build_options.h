#pragma once

#include <set>
#include <string>
#include <string_view>

#include "vexa/core/types.h"

namespace vexa {

// "float", "half", "uchar" or "ushort". Refuses any other type.
std::string DataTypeToCLType(DataType dt);
// The suffix of the image functions: "f" or "h". Refuses any other type.
std::string DataTypeToCLCmdType(DataType dt);

// The macros that a program is compiled with. Their order does not matter.
class BuildOptions {
 public:
  BuildOptions() = default;
  // For an image kernel: DATA_TYPE and CMD_DATA_TYPE, which decide what `real4` is.
  explicit BuildOptions(DataType dt);
  // For a buffer kernel: IN_DATA_TYPE and DATA_TYPE, the elements that it reads and writes.
  BuildOptions(DataType input, DataType output);

  BuildOptions& Define(std::string_view name);
  BuildOptions& Define(std::string_view name, std::string_view value);
  BuildOptions& Define(std::string_view name, index_t value);
  BuildOptions& DefineIf(bool condition, std::string_view name) {
    return condition ? Define(name) : *this;
  }

  // Each as the compiler gets it, such as "-DBIAS".
  const std::set<std::string>& list() const { return list_; }
  std::set<std::string>* mutable_list() { return &list_; }

  bool operator==(const BuildOptions&) const = default;

 private:
  std::set<std::string> list_;
};

}  // namespace vexa
