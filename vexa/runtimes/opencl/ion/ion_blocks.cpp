/*
 * Takes shared memory from the ION allocator and finds the host address behind an OpenCL object
 * again.
 */
#include "vexa/runtimes/opencl/ion/ion_blocks.h"

#include "vexa/utils/logging.h"

namespace vexa {

std::optional<IonBlocks::Block> IonBlocks::Allocate(size_t bytes) {
  void* host = cpu_ion_allocator_.NewBytes(bytes);
  if (host == nullptr) return std::nullopt;
  // The pointer owns the memory before the descriptor is checked, so the failing return below
  // gives it back. Its deleter uses this `IonBlocks`, which a block must therefore not outlive.
  const Block block = {{host, [this](void* data) { rpcmem().Delete(data); }}, rpcmem().ToFd(host)};
  if (block.fd >= 0) return block;
  VEXA_LOG(ERROR) << "Invalid rpcmem file descriptor: " << block.fd << ", " << host;
  return std::nullopt;
}

void* IonBlocks::GetMappedPtr(const void* memory) const {
  const auto found = cl_to_host_map_.find(memory);
  return found != cl_to_host_map_.end() ? found->second.get() : nullptr;
}

}  // namespace vexa
