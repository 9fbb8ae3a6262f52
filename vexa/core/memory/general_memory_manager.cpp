/*
 * Reuses linear blocks by moving them between the two size-ordered maps of a rent type's pool.
 * `ObtainMemory` moves an idle block to the used map or asks the allocator for a new one, and
 * `ReleaseMemory` moves it back. Blocks go back to the allocator only through `ReleaseAllMemory`
 * with `del` or through the destructor. A block stays filed under the byte count it was created
 * for, whatever smaller request it serves later.
 */
#include "vexa/core/memory/general_memory_manager.h"

#include <algorithm>

#include "vexa/utils/check.h"

namespace vexa {
namespace {

// The maps are ordered by size, so a search by address walks through the blocks one by one.
auto FindBlock(auto& blocks, const void* ptr) {
  return std::ranges::find_if(blocks, [ptr](const auto& block) { return block.second == ptr; });
}

}  // namespace

GeneralMemoryManager::~GeneralMemoryManager() {
  for (auto& [rent_type, pool] : pools_) FreeAll(pool);
}

VexaStatus GeneralMemoryManager::ObtainMemory(const MemInfo& mem_info, BufRentType rent_type,
                                              void** result) {
  VEXA_CHECK(mem_info.mem_type == allocator_->GetMemType());
  MemoryPool& pool = pools_[rent_type];
  const index_t bytes = mem_info.bytes();
  // With idle blocks of 64 and 256 bytes, a request for 100 takes the one of 256, and a request
  // for 300 needs a new block.
  if (const auto idle = pool.unused.lower_bound(bytes); idle != pool.unused.end()) {
    *result = idle->second;
    // Extracting moves the node along with its key, so a block of 256 bytes that serves 100 is
    // still known as 256.
    pool.used.insert(pool.unused.extract(idle));
    VEXA_VLOG(2) << "GeneralMemoryManager::MemoryPool::ObtainMemory Old memory: "
                 << MakeString(mem_info.dims) << ", ptr = " << *result
                 << ", mem type: " << mem_info.mem_type;
    return VEXA_SUCCESS;
  }

  void* ptr = nullptr;
  VEXA_RETURN_IF_ERROR(allocator_->New(mem_info, &ptr));
  if (ptr != nullptr) pool.used.emplace(bytes, ptr);  // zero bytes may come without a block
  VEXA_VLOG(2) << "GeneralMemoryManager::MemoryPool::ObtainMemory New memory: "
               << MakeString(mem_info.dims) << ", ptr = " << ptr;
  *result = ptr;
  return VEXA_SUCCESS;
}

void GeneralMemoryManager::ReleaseMemory(void* ptr, BufRentType rent_type) {
  const auto found = pools_.find(rent_type);
  if (found == pools_.end()) {
    VEXA_LOG(WARNING) << "There is no memory in the rent pool: " << rent_type;
    return;
  }
  MemoryPool& pool = found->second;
  // The search covers just the used blocks of this rent type, so the type must be the one that the
  // block was obtained with. A block that is already idle is logged and left alone.
  if (const auto block = FindBlock(pool.used, ptr); block != pool.used.end()) {
    VEXA_VLOG(2) << "ReleaseMemory, ptr: " << ptr;
    pool.unused.insert(pool.used.extract(block));
  } else {
    VEXA_VLOG(1) << "ReleaseMemory, but find an unknown ptr: " << ptr;
  }
}

Shape GeneralMemoryManager::GetMemoryRealSize(const void* ptr) const {
  for (const auto& [rent_type, pool] : pools_) {
    for (const Blocks* blocks : {&pool.used, &pool.unused}) {
      if (const auto block = FindBlock(*blocks, ptr); block != blocks->end()) return {block->first};
    }
  }
  VEXA_FATAL("GetMemoryRealSize, can not find ptr: ", ptr);
}

void GeneralMemoryManager::ReleaseAllMemory(BufRentType rent_type, bool del) {
  const auto found = pools_.find(rent_type);
  if (found == pools_.end()) return;
  MemoryPool& pool = found->second;
  if (del) {
    // Blocks still in use are freed too, so their holders must be done with them.
    FreeAll(pool);
    return;
  }
  for (const auto& [bytes, ptr] : pool.used) VEXA_VLOG(2) << "ReleaseAllMemory, ptr: " << ptr;
  // A multimap accepts equal keys, so the merge leaves nothing behind in `used`.
  pool.unused.merge(pool.used);
}

void GeneralMemoryManager::FreeAll(MemoryPool& pool) {
  const auto free_blocks = [this](Blocks& blocks, const char* kind) {
    for (const auto& [bytes, ptr] : blocks) {
      VEXA_VLOG(2) << "Finally release " << kind << " memory, size: " << bytes;
      allocator_->Delete(ptr);
    }
    // Without this, a later request could get a freed block, and the destructor would free it
    // twice.
    blocks.clear();
  };
  free_blocks(pool.used, "used");
  free_blocks(pool.unused, "unused");
}

}  // namespace vexa
