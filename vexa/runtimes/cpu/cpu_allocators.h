#pragma once

#include <memory>
#include <utility>

#include "vexa/core/memory/allocator.h"
#include "vexa/core/memory/rpcmem.h"

namespace vexa {

inline constexpr index_t kVexaAlignment = 64;  // bytes

// Aligned blocks of the heap. A request for no bytes succeeds without a block.
class CpuRefAllocator : public Allocator {
 public:
  MemoryType GetMemType() const override { return CPU_BUFFER; }
  VexaStatus New(const MemInfo& info, void** result) override;
  void Delete(void* data) override;
};

// Blocks of memory that is shared with the devices.
class CpuIonAllocator : public Allocator {
 public:
  explicit CpuIonAllocator(std::shared_ptr<Rpcmem> rpcmem) : rpcmem_(std::move(rpcmem)) {}

  MemoryType GetMemType() const override { return CPU_BUFFER; }
  VexaStatus New(const MemInfo& info, void** result) override;
  void Delete(void* data) override { rpcmem_->Delete(data); }

  // Null on failure.
  void* NewBytes(index_t nbytes);
  const std::shared_ptr<Rpcmem>& rpcmem() const { return rpcmem_; }

 private:
  std::shared_ptr<Rpcmem> rpcmem_;
};

}  // namespace vexa
