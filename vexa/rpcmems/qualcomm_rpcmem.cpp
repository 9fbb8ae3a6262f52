/*
 * Gets shared memory from the rpcmem library, which is initialized and deinitialized only if
 * valid. New stores each block's descriptor, so Sync can find it later from any address inside the
 * block.
 */
#include "vexa/rpcmems/qualcomm_rpcmem.h"

namespace vexa {

QualcommRpcmem::QualcommRpcmem() {
  if (lib_.IsValid()) {
    lib_.rpcmem_init();
  } else {
    VEXA_LOG(WARNING) << "QualcommRpcmem, rpcmem_init failed!";
    supported_ = false;
  }
}

QualcommRpcmem::~QualcommRpcmem() {
  if (lib_.IsValid()) lib_.rpcmem_deinit();
}

void* QualcommRpcmem::New(int nbytes) {
  constexpr int kSystemHeap = 25;
  constexpr uint32_t kCached = 1;
  void* data = lib_.rpcmem_alloc(kSystemHeap, kCached, nbytes);
  return data != nullptr ? blocks_.Add(data, {lib_.rpcmem_to_fd(data), nbytes}) : nullptr;
}

void QualcommRpcmem::Delete(void* data) {
  blocks_.Remove(data);
  lib_.rpcmem_free(data);
}

int QualcommRpcmem::Sync(void* data, platform::CpuAccess access) {
  // Negative outside every known block, or if the library gave no descriptor; nothing is synced
  // then.
  const int fd = ToFd(data);
  return fd >= 0 ? platform::sync_dma_buf(fd, access) : -1;
}

}  // namespace vexa
