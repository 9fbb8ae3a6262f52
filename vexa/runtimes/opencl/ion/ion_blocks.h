#pragma once

#include <memory>
#include <optional>
#include <unordered_map>

#include "vexa/runtimes/cpu/cpu_allocators.h"
#include "vexa/runtimes/opencl/opencl_allocators.h"

namespace vexa {

// The blocks of shared memory behind a runtime's OpenCL objects.
class IonBlocks {
 public:
  struct Block {
    std::shared_ptr<void> host;  // the last owner gives it back
    int fd;
  };

  explicit IonBlocks(std::shared_ptr<Rpcmem> rpcmem) : cpu_ion_allocator_(std::move(rpcmem)) {}

  Rpcmem& rpcmem() const { return *cpu_ion_allocator_.rpcmem(); }

  // Nothing on failure.
  std::optional<Block> Allocate(size_t bytes);
  // The block then lives until `Free` of the same memory.
  void Keep(const cl::Memory* memory, const Block& block) { cl_to_host_map_[memory] = block.host; }
  void Free(const void* memory) { cl_to_host_map_.erase(memory); }
  // Null for memory without a block.
  void* GetMappedPtr(const void* memory) const;

 private:
  CpuIonAllocator cpu_ion_allocator_;
  std::unordered_map<const void*, std::shared_ptr<void>> cl_to_host_map_;
};

// The buffer or the image allocator, for objects that lie in such blocks.
template <typename PlainAllocator>
class OpenclIonAllocator : public PlainAllocator {
 public:
  OpenclIonAllocator(const OpenclExecutor* executor, std::shared_ptr<IonBlocks> blocks)
      : PlainAllocator(executor), blocks_(std::move(blocks)) {}

  void Delete(void* data) override {
    // The driver keeps an object for the kernels that still use it, but not the block behind it.
    this->executor_->command_queue().finish();
    *static_cast<cl::Memory*>(data) = cl::Memory();
    blocks_->Free(data);
    PlainAllocator::Delete(data);
  }

 protected:
  std::shared_ptr<IonBlocks> blocks_;
};

}  // namespace vexa
