// Counts the library's OpenCL calls, and makes one of them fail. The linker routes them here.
#pragma once

#include <map>
#include <string>

namespace qohdr::test {

class OpenclFaults {
 public:
  OpenclFaults();                                               // only counts
  OpenclFaults(const std::string& function, int failing_call);  // the first call is 0
  OpenclFaults(const OpenclFaults&) = delete;
  ~OpenclFaults();

  // By function, since this object was made.
  std::map<std::string, int> calls() const;
};

}  // namespace qohdr::test
