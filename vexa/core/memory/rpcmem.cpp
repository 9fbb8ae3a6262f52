/*
 * Finds out whether this kind of memory works by allocating one byte and freeing it again.
 */
#include "vexa/core/memory/rpcmem.h"

#include "vexa/utils/logging.h"

namespace vexa {

bool Rpcmem::IsRpcmemSupported() {
  if (supported_.has_value()) return *supported_;
  void* probe = New(1);
  // A failure is remembered as well, so later calls do not probe again.
  supported_ = probe != nullptr;
  if (probe != nullptr) {
    Delete(probe);
    VEXA_LOG(INFO) << "Rpcmem is supported. type: " << GetRpcmemType();
  } else {
    VEXA_LOG(WARNING) << "Rpcmem is unsupported. type: " << GetRpcmemType();
  }
  return *supported_;
}

}  // namespace vexa
