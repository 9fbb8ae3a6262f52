#pragma once

#include "vexa/core/memory/buffer.h"
#include "vexa/utils/status.h"

namespace vexa {

// Pools an allocator's blocks, apart for each rent type.
class MemoryManager {
 public:
  virtual ~MemoryManager() = default;

  // A block that holds `info`, and maybe more.
  virtual VexaStatus ObtainMemory(const MemInfo& info, BufRentType rent_type, void** result) = 0;
  // Keeps the block for a later request.
  virtual void ReleaseMemory(void* ptr, BufRentType rent_type) = 0;
  // A buffer's bytes, or an image's width and height.
  virtual Shape GetMemoryRealSize(const void* ptr) const = 0;
  // Takes back every block of the rent type; with `del` they are freed too.
  virtual void ReleaseAllMemory(BufRentType rent_type, bool del) = 0;
};

}  // namespace vexa
