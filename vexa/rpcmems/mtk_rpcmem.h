/*
 * Declares ION memory whose blocks are looked up by start address; both cache calls go through
 * Sync and differ only in the request type.
 */
#pragma once

#include "platform/vendor_memory.h"
#include "vexa/core/memory/rpcmem.h"
#include "vexa/rpcmems/shared_blocks.h"

namespace vexa {

class MtkRpcmem : public Rpcmem {
 public:
  MtkRpcmem();
  ~MtkRpcmem() override;

  void* New(int nbytes) override;
  void Delete(void* data) override;
  int ToFd(void* data) override { return blocks_.At(data).fd; }
  int SyncCacheStart(void* data) override { return Sync(data, CacheSync::kStart); }
  int SyncCacheEnd(void* data) override { return Sync(data, CacheSync::kEnd); }
  RpcmemType GetRpcmemType() const override { return ION_MTK; }

 private:
  using CacheSync = platform::MtkIonLibrary::CacheSync;

  int Sync(void* data, CacheSync::Type type);

  platform::MtkIonLibrary lib_;
  // Negative means not open, since 0 counts as a valid handle.
  int ion_handle_ = -1;
  SharedBlocks blocks_;
};

}  // namespace vexa
