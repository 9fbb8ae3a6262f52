#pragma once

#include <cstdint>
#include <optional>

namespace vexa {

enum RpcmemType : int32_t { ION_QUALCOMM = 0, ION_MTK = 1, DMA_BUF_HEAP = 2 };

// Host memory that a device can use without a copy, through a file descriptor.
class Rpcmem {
 public:
  virtual ~Rpcmem() = default;

  // A block that is mapped for reading and writing; null on failure.
  virtual void* New(int nbytes) = 0;
  virtual void Delete(void* data) = 0;
  virtual int ToFd(void* data) = 0;

  // These bracket the CPU's access to a block. 0 is success.
  virtual int SyncCacheStart(void* data) = 0;
  virtual int SyncCacheEnd(void* data) = 0;

  virtual RpcmemType GetRpcmemType() const = 0;

  // Tries an allocation the first time, unless the constructor already knew.
  bool IsRpcmemSupported();

 protected:
  std::optional<bool> supported_;
};

}  // namespace vexa
