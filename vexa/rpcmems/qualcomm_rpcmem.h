#pragma once

#include "platform/vendor_memory.h"
#include "vexa/core/memory/rpcmem.h"
#include "vexa/rpcmems/shared_blocks.h"

namespace vexa {

// Unlike the others, it takes any address inside a block for its descriptor or its caches.
class QualcommRpcmem : public Rpcmem {
 public:
  QualcommRpcmem();
  ~QualcommRpcmem() override;

  void* New(int nbytes) override;
  void Delete(void* data) override;
  int ToFd(void* data) override { return blocks_.FdAround(data); }
  int SyncCacheStart(void* data) override { return Sync(data, platform::CpuAccess::kStart); }
  int SyncCacheEnd(void* data) override { return Sync(data, platform::CpuAccess::kEnd); }
  RpcmemType GetRpcmemType() const override { return ION_QUALCOMM; }

 private:
  int Sync(void* data, platform::CpuAccess access);

  platform::RemoteMemoryLibrary lib_;
  SharedBlocks blocks_;
};

}  // namespace vexa
