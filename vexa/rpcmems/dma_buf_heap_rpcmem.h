/*
 * Declares shared memory drawn from the DMA-BUF heap, where a block is known by its start address
 * and the two cache calls differ only in the library function they hand to Sync.
 */
#pragma once

#include "platform/vendor_memory.h"
#include "vexa/core/memory/rpcmem.h"
#include "vexa/rpcmems/shared_blocks.h"

namespace vexa {

class DmaBufHeapRpcmem : public Rpcmem {
 public:
  DmaBufHeapRpcmem();
  ~DmaBufHeapRpcmem() override;

  void* New(int nbytes) override;
  void Delete(void* data) override;
  int ToFd(void* data) override { return blocks_.At(data).fd; }
  int SyncCacheStart(void* data) override { return Sync(data, lib_.DmabufHeapCpuSyncStart); }
  int SyncCacheEnd(void* data) override { return Sync(data, lib_.DmabufHeapCpuSyncEnd); }
  RpcmemType GetRpcmemType() const override { return DMA_BUF_HEAP; }

 private:
  int Sync(void* data, platform::DmaBufHeapLibrary::CpuSync* sync);

  platform::DmaBufHeapLibrary lib_;
  // Stays null if no allocator was obtained; the destructor frees it only if set.
  void* allocator_handle_ = nullptr;
  SharedBlocks blocks_;
};

}  // namespace vexa
