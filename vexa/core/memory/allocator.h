#pragma once

#include "vexa/core/memory/buffer.h"
#include "vexa/utils/status.h"

namespace vexa {

// Makes and frees raw blocks of one memory type.
class Allocator {
 public:
  virtual ~Allocator() = default;

  virtual MemoryType GetMemType() const = 0;
  virtual VexaStatus New(const MemInfo& info, void** result) = 0;
  virtual void Delete(void* data) = 0;
};

// True for the share of calls that VEXA_RUNTIME_FAILURE_RATIO asks for. An allocator then fails as
// if memory had run out.
bool ShouldMockRuntimeFailure();

}  // namespace vexa
