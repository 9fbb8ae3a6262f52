// Stands in for all the libraries of platform/vendor_memory.h. A handle is its block's descriptor.
#include "platform/vendor_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <map>

#include "tests/vexa/support/vendor_memory_stand_in.h"

vexa::test::VendorMemoryState stand_in_state;

namespace {

vexa::test::VendorMemoryState& state = stand_in_state;

struct Block {
  int fd;
  size_t length;
};
// rpcmem_free and rpcmem_to_fd are given nothing but an address, so the descriptor and length of
// each block are kept here under it.
std::map<void*, Block> remote_blocks;

// A descriptor that is to fail the mapping is one that cannot be mapped.
int new_descriptor(size_t length) {
  if (state.fail_allocation) return -1;
  if (state.fail_mapping) return open("/dev/null", O_RDONLY);
  const int fd = memfd_create("shared block", 0);
  // A new memfd has length 0. It has to be extended before use, because touching a mapped page
  // beyond the end of the file raises SIGBUS.
  return ftruncate(fd, static_cast<off_t>(length)) == 0 ? fd : -1;
}

void* map_descriptor(int fd, size_t length) {
  // MAP_SHARED makes all mappings of one descriptor show the same bytes, which is what importing a
  // block relies on. Callers test for null, so MAP_FAILED is turned into it.
  void* address = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return address != MAP_FAILED ? address : nullptr;
}

// Returns 0 whatever the counter holds, so that the C functions below can count and report success
// in one expression.
int count(int& counter, int change = 1) {
  counter += change;
  return 0;
}

}  // namespace

extern "C" {

void rpcmem_init() { count(state.references); }
void rpcmem_deinit() { count(state.references, -1); }
int rpcmem_to_fd(void* address) { return remote_blocks.at(address).fd; }

void* rpcmem_alloc(int, uint32_t, int size) {
  const Block block = {new_descriptor(size), static_cast<size_t>(size)};
  void* address = map_descriptor(block.fd, block.length);
  if (address != nullptr) {
    remote_blocks[address] = block;
  } else if (block.fd >= 0) {
    // The descriptor was made but could not be mapped, as with fail_mapping. No entry refers to
    // it, so it is closed here.
    close(block.fd);
  }
  return address;
}

void rpcmem_free(void* address) {
  // Takes the entry out of the map while reading it, so the address must come from rpcmem_alloc
  // and can be freed once.
  const Block block = remote_blocks.extract(address).mapped();
  munmap(address, block.length);
  close(block.fd);
}

int mt_ion_open(const char*) { return count(state.references); }
int ion_close(int) { return count(state.references, -1); }
// Drops the reference that ion_alloc_mm or ion_import took. The descriptor stays open until
// ion_share_close.
int ion_free(int, int) { return count(state.references, -1); }
int ion_munmap(int, void* address, size_t length) { return munmap(address, length); }
int ion_share_close(int, int fd) { return close(fd); }

int ion_alloc_mm(int, size_t length, size_t, unsigned, int* handle) {
  *handle = new_descriptor(length);
  // A failed allocation leaves the count alone, so references return to their old value when each
  // success is matched by one ion_free.
  return *handle < 0 ? -1 : count(state.references);
}

int ion_share(int, int handle, int* fd) {
  *fd = handle;
  return 0;
}

int ion_import(int, int fd, int* handle) {
  *handle = fd;
  return count(state.references);
}

void* ion_mmap(int, void*, size_t length, int, int, int fd, int64_t) {
  return map_descriptor(fd, length);
}

int ion_custom_ioctl(int, unsigned, void* argument) {
  const auto& request = *static_cast<platform::MtkIonLibrary::CacheSync*>(argument);
  return count(request.type == request.kStart ? state.sync_starts : state.sync_ends);
}

void* CreateDmabufHeapBufferAllocator() {
  count(state.references);
  return &state;
}

void FreeDmabufHeapBufferAllocator(void*) { count(state.references, -1); }
int DmabufHeapAllocSystem(void*, bool, size_t length, unsigned, size_t) {
  return new_descriptor(length);
}
int DmabufHeapCpuSyncStart(void*, unsigned, int, void*, void*) { return count(state.sync_starts); }
int DmabufHeapCpuSyncEnd(void*, unsigned, int, void*, void*) { return count(state.sync_ends); }

}  // extern "C"
