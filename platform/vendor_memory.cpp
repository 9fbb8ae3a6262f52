/*
 * Fills tables of function pointers from vendor libraries and brackets CPU access to dma-bufs.
 * Each constructor looks up its entries and records in valid_ whether all were found.
 */
#include "platform/vendor_memory.h"

#ifdef __ANDROID__
#include <linux/dma-buf.h>
#include <sys/ioctl.h>
#endif

namespace platform {

// Eight-byte alignment puts the handle at 8 and the address at 16; on 64-bit, size and type follow
// at 24 and 28, making 32.
static_assert(sizeof(MtkIonLibrary::CacheSync) == 32);

// One token serves as both the exported name and the member, so the two cannot differ.
#define RESOLVE(library, entry) (library).resolve(#entry, entry)

// Members are initialised in declaration order, so valid_ must stay below the library and the
// pointers. The first missing entry ends the chain and leaves the later pointers null.
RemoteMemoryLibrary::RemoteMemoryLibrary()
    : valid_(RESOLVE(library_, rpcmem_init) && RESOLVE(library_, rpcmem_deinit) &&
             RESOLVE(library_, rpcmem_alloc) && RESOLVE(library_, rpcmem_free) &&
             RESOLVE(library_, rpcmem_to_fd)) {}

MtkIonLibrary::MtkIonLibrary()
    : valid_(RESOLVE(vendor_part_, mt_ion_open) && RESOLVE(vendor_part_, ion_alloc_mm) &&
             RESOLVE(vendor_part_, ion_mmap) && RESOLVE(vendor_part_, ion_import) &&
             RESOLVE(vendor_part_, ion_munmap) && RESOLVE(vendor_part_, ion_share_close) &&
             RESOLVE(vendor_part_, ion_custom_ioctl) && RESOLVE(common_part_, ion_close) &&
             RESOLVE(common_part_, ion_share) && RESOLVE(common_part_, ion_free)) {}

DmaBufHeapLibrary::DmaBufHeapLibrary()
    : valid_(RESOLVE(library_, CreateDmabufHeapBufferAllocator) &&
             RESOLVE(library_, FreeDmabufHeapBufferAllocator) &&
             RESOLVE(library_, DmabufHeapAllocSystem) &&
             RESOLVE(library_, DmabufHeapCpuSyncStart) && RESOLVE(library_, DmabufHeapCpuSyncEnd)) {
}

int sync_dma_buf([[maybe_unused]] int fd, [[maybe_unused]] CpuAccess access) {
#ifdef __ANDROID__
  // Both directions are named, so the same flags suit reading and writing.
  dma_buf_sync sync = {DMA_BUF_SYNC_RW};
  sync.flags |= access == CpuAccess::kStart ? DMA_BUF_SYNC_START : DMA_BUF_SYNC_END;
  return ioctl(fd, DMA_BUF_IOCTL_SYNC, &sync);
#else
  return 0;
#endif
}

}  // namespace platform
