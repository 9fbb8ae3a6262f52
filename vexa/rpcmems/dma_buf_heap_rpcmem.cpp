/*
 * Allocates DMA-BUF heap buffers and maps them into the process. New records descriptor and length
 * in blocks_ under the mapped address; Delete, ToFd and Sync look them up there, so they take only
 * an address that New returned. Allocation needs the allocator that the constructor obtained, and
 * supported_ tells whether there is one.
 */
#include "vexa/rpcmems/dma_buf_heap_rpcmem.h"

#include <sys/mman.h>
#include <unistd.h>

namespace vexa {

DmaBufHeapRpcmem::DmaBufHeapRpcmem() {
  if (lib_.IsValid()) {
    allocator_handle_ = lib_.CreateDmabufHeapBufferAllocator();
    if (allocator_handle_ == nullptr) {
      VEXA_LOG(WARNING) << "DmaBufHeapRpcmem, Fail to get buffer allocator";
    }
  }
  supported_ = allocator_handle_ != nullptr;
}

DmaBufHeapRpcmem::~DmaBufHeapRpcmem() {
  if (allocator_handle_ != nullptr) lib_.FreeDmabufHeapBufferAllocator(allocator_handle_);
}

void* DmaBufHeapRpcmem::New(int nbytes) {
  const int fd = lib_.DmabufHeapAllocSystem(allocator_handle_, true, nbytes, 0, 0);
  if (fd < 0) {
    VEXA_LOG(WARNING) << "Fail to get ion buffer share fd, buf_shared_fd = " << fd
                      << ", nbytes = " << nbytes;
    return nullptr;
  }
  void* data = mmap(nullptr, nbytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) {
    VEXA_LOG(WARNING) << "Fail to map fd, buf_shared_fd = " << fd << ", nbytes = " << nbytes;
    // The descriptor is not in blocks_ yet, so nothing else would close it.
    close(fd);
    return nullptr;
  }
  return blocks_.Add(data, {fd, nbytes});
}

void DmaBufHeapRpcmem::Delete(void* data) {
  // The entry goes before the unmapping, after which the kernel may reuse the address for another
  // block.
  const SharedBlock block = blocks_.Remove(data);
  munmap(data, block.length);
  close(block.fd);
}

int DmaBufHeapRpcmem::Sync(void* data, platform::DmaBufHeapLibrary::CpuSync* sync) {
  return sync(allocator_handle_, ToFd(data), lib_.kSyncReadWrite, nullptr, nullptr);
}

}  // namespace vexa
