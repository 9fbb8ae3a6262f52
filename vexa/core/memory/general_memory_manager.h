#pragma once

#include <map>

#include "vexa/core/memory/allocator.h"
#include "vexa/core/memory/memory_manager.h"

namespace vexa {

// Manages linear memory. A request gets the smallest idle block that holds it.
class GeneralMemoryManager : public MemoryManager {
 public:
  // The allocator must outlive the manager.
  explicit GeneralMemoryManager(Allocator* allocator) : allocator_(allocator) {}
  ~GeneralMemoryManager() override;
  GeneralMemoryManager(const GeneralMemoryManager&) = delete;
  GeneralMemoryManager& operator=(const GeneralMemoryManager&) = delete;

  VexaStatus ObtainMemory(const MemInfo& mem_info, BufRentType rent_type, void** result) override;
  void ReleaseMemory(void* ptr, BufRentType rent_type) override;
  Shape GetMemoryRealSize(const void* ptr) const override;
  void ReleaseAllMemory(BufRentType rent_type, bool del) override;

 private:
  using Blocks = std::multimap<index_t, void*>;  // by bytes, then by age
  struct MemoryPool {
    Blocks used;
    Blocks unused;
  };

  void FreeAll(MemoryPool& pool);

  Allocator* allocator_;
  std::map<BufRentType, MemoryPool> pools_;
};

}  // namespace vexa
