// The three ways in which phones share memory between the CPU and their devices. Each is a table of
// a vendor library's entries, which may be called only if it `IsValid`. Integer results are 0 for
// success unless they are descriptors.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/vendor_library.h"

namespace platform {

// Qualcomm's remote-memory client.
class RemoteMemoryLibrary {
 public:
  RemoteMemoryLibrary();
  bool IsValid() const { return valid_; }

  void (*rpcmem_init)() = nullptr;
  void (*rpcmem_deinit)() = nullptr;
  void* (*rpcmem_alloc)(int heap_id, uint32_t flags, int size) = nullptr;
  void (*rpcmem_free)(void* address) = nullptr;
  int (*rpcmem_to_fd)(void* address) = nullptr;

 private:
  VendorLibrary library_{"libcdsprpc.so"};
  bool valid_;
};

// MediaTek's ION driver. `ion` is what mt_ion_open returned, and `fd` a buffer's descriptor.
class MtkIonLibrary {
 public:
  // The argument of ion_custom_ioctl.
  struct CacheSync {
    enum Type : uint32_t { kStart = 1, kEnd = 2 };

    uint32_t command = 0;
    alignas(8) int handle = 0;
    alignas(8) void* address = nullptr;
    uint32_t size = 0;
    Type type = kStart;
  };

  MtkIonLibrary();
  bool IsValid() const { return valid_; }

  int (*mt_ion_open)(const char* client_name) = nullptr;
  int (*ion_alloc_mm)(int ion, size_t length, size_t alignment, unsigned flags,
                      int* handle) = nullptr;
  void* (*ion_mmap)(int ion, void* address, size_t length, int protection, int flags, int fd,
                    int64_t offset) = nullptr;
  int (*ion_import)(int ion, int fd, int* handle) = nullptr;
  int (*ion_munmap)(int ion, void* address, size_t length) = nullptr;
  int (*ion_share_close)(int ion, int fd) = nullptr;
  int (*ion_custom_ioctl)(int ion, unsigned command, void* argument) = nullptr;
  int (*ion_close)(int ion) = nullptr;
  int (*ion_share)(int ion, int handle, int* fd) = nullptr;
  int (*ion_free)(int ion, int handle) = nullptr;

 private:
  VendorLibrary vendor_part_{"libion_mtk.so"};
  VendorLibrary common_part_{"libion.so"};
  bool valid_;
};

// Android's dma-buf heaps.
class DmaBufHeapLibrary {
 public:
  using CpuSync = int(void* allocator, unsigned fd, int sync_type, void* legacy_callback,
                      void* legacy_data);
  static constexpr int kSyncReadWrite = 3;

  DmaBufHeapLibrary();
  bool IsValid() const { return valid_; }

  void* (*CreateDmabufHeapBufferAllocator)() = nullptr;
  void (*FreeDmabufHeapBufferAllocator)(void* allocator) = nullptr;
  int (*DmabufHeapAllocSystem)(void* allocator, bool cpu_access, size_t length, unsigned heap_flags,
                               size_t legacy_alignment) = nullptr;
  CpuSync* DmabufHeapCpuSyncStart = nullptr;
  CpuSync* DmabufHeapCpuSyncEnd = nullptr;

 private:
  VendorLibrary library_{"libdmabufheap.so"};
  bool valid_;
};

enum class CpuAccess { kStart, kEnd };

// Brings the CPU's caches in step with a dma-buf around reading and writing it. Away from a phone
// there is no device to be out of step with.
int sync_dma_buf(int fd, CpuAccess access);

}  // namespace platform
