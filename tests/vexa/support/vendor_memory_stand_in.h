#pragma once

#include <string>

#include "vexa/core/memory/rpcmem.h"

namespace vexa::test {

// What the stand-in for the vendors' memory libraries has seen. Its blocks are memory files.
struct VendorMemoryState {
  int references = 0;  // to drivers, allocators and ION handles that have not been given back
  int sync_starts = 0;
  int sync_ends = 0;
  bool fail_allocation = false;
  bool fail_mapping = false;
};

// For its life, the device has this one kind of shared memory.
class ScopedVendorMemory {
 public:
  explicit ScopedVendorMemory(RpcmemType type);
  ~ScopedVendorMemory();

  VendorMemoryState& state() { return *state_; }

 private:
  std::string root_;
  std::string previous_root_;
  void* library_;
  VendorMemoryState* state_;
};

}  // namespace vexa::test
