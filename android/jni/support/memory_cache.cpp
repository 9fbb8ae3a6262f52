/*
 * Serves large requests from lists of equal blocks that are marked free and used again rather than
 * returned to the heap. MyMemPool offers a request to its pools in turn; the one whose size range
 * holds it answers, and a size in no range goes to malloc. Freeing takes the same path by size and
 * then by address. Each pool guards its list with its own spin lock, while the list of pools has
 * no lock.
 */
#include "support/memory_cache.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "support/check.h"
#include "support/log.h"
#include "support/thread_pool.h"
#include "support/timer.h"

namespace qohdr {

MyMemPoolImpl::MemStrategy::MemStrategy(int64_t capacity, int64_t min_size, int64_t max_size)
    : mem_cap_per_block(capacity), accepted_min_size(min_size), accepted_max_size(max_size) {
  QO_ASSERT(accepted_min_size <= accepted_max_size);
}

MyMemPoolImpl::MyMemPoolImpl(std::string name, MemStrategy strategy, int n_init_caches)
    : name_(std::move(name)), mem_strategy_(strategy), n_init_caches_(n_init_caches) {}

bool MyMemPoolImpl::accepts(int64_t size) const {
  return size >= mem_strategy_.accepted_min_size && size <= mem_strategy_.accepted_max_size;
}

MyMemPoolImpl::CacheBlock& MyMemPoolImpl::add_block() {
  // The array is left uninitialised. Callers hold lock_, as this changes the list.
  return caches_.emplace_back(CacheBlock{Storage(new uint8_t[mem_strategy_.mem_cap_per_block])});
}

// Stops at the first failed allocation and keeps the blocks made so far; fastMalloc adds what is
// lacking on demand. The caller holds lock_.
void MyMemPoolImpl::grow_to(size_t count, const char* operation) {
  try {
    while (caches_.size() < count) add_block();
  } catch (const std::bad_alloc&) {
    HDR_LOGD("Failed to allocate %d bytes in MemPool::%s!! We will defer allocation later.",
             static_cast<int>(mem_strategy_.mem_cap_per_block), operation);
  }
}

void MyMemPoolImpl::initCaches() {
  const std::lock_guard lock(lock_);
  if (!caches_.empty()) QO_FAIL("caches == __null");
  grow_to(n_init_caches_, __func__);
}

void MyMemPoolImpl::prepare_for_usage(size_t count, std::vector<Storage>& released) {
  const std::lock_guard lock(lock_);
  grow_to(count, __func__);
  // Drops free blocks, oldest first, and steps over used ones. With 5 blocks, 4 of them used, and
  // a count of 2, one goes and 4 stay.
  for (auto block = caches_.begin(); block != caches_.end() && caches_.size() > count;) {
    if (block->used) {
      ++block;
    } else {
      // Moved out rather than freed here, so that the heap's work is not done under the spin lock.
      released.push_back(std::move(block->data));
      block = caches_.erase(block);
    }
  }
}

void* MyMemPoolImpl::fastMalloc(int size) {
  // The strategy is const, so the size can be checked before the lock is taken.
  if (!accepts(size)) return nullptr;
  const std::lock_guard lock(lock_);
  const auto free_block = std::ranges::find(caches_, false, &CacheBlock::used);
  // A free block fits whatever accepts() let through, since the accepted maximum is the capacity
  // in the pools that MyMemPool makes.
  CacheBlock& block = free_block != caches_.end() ? *free_block : add_block();
  block.used = true;
  return block.data.get();
}

bool MyMemPoolImpl::fastFree(void* data, int64_t size) {
  if (!accepts(size)) return false;
  const std::lock_guard lock(lock_);
  const auto p = std::ranges::find(caches_, data, [](auto& block) { return block.data.get(); });
  // An address that is not in the list is no error: the caller tries the next pool, and at last
  // std::free.
  if (p == caches_.end()) return false;
  // Catches a block that is freed twice.
  QO_ASSERT(p->used);
  p->used = false;
  return true;
}

void MyMemPoolImpl::destroyCaches() {
  const std::lock_guard lock(lock_);
  for (auto caches = caches_.begin(); caches != caches_.end(); caches = caches_.erase(caches)) {
    QO_ASSERT(!caches->used);
  }
}

int64_t MyMemPoolImpl::mem_used() const {
  const std::lock_guard lock(lock_);
  // Counts whole blocks, not the sizes that were asked for.
  return std::ranges::count(caches_, true, &CacheBlock::used) * mem_strategy_.mem_cap_per_block;
}

int64_t MyMemPoolImpl::mem_allocated() const {
  const std::lock_guard lock(lock_);
  return std::ssize(caches_) * mem_strategy_.mem_cap_per_block;
}

MyMemPool& MyMemPool::instance() {
  static MyMemPool pool;
  return pool;
}

namespace {

// Each pool's blocks, a share of the image's area, and the check of their size against the
// resolution that the pools were made for.
struct PoolBlocks {
  const char* name;
  int64_t times, per;  // of the area
  const char* check;
};
constexpr PoolBlocks kPoolBlocks[MyMemPool::kPools] = {
    {"x12", 12, 1, "p_pools[0]->mem_strategy.mem_cap_per_block == width * height * 12"},
    {"x4", 4, 1, "p_pools[1]->mem_strategy.mem_cap_per_block == width * height * 4"},
    {"x3", 3, 1, "p_pools[2]->mem_strategy.mem_cap_per_block == width * height * 3"},
    {"x1.5", 3, 2, "p_pools[3]->mem_strategy.mem_cap_per_block == width * height * 3 / 2"},
    {"x1", 1, 1, "p_pools[4]->mem_strategy.mem_cap_per_block == width * height * 1"},
    {"/2", 1, 2, "p_pools[5]->mem_strategy.mem_cap_per_block == width * height / 2"},
    {"/4", 1, 4, "p_pools[6]->mem_strategy.mem_cap_per_block == width * height / 4"},
    {"/8", 1, 8, "p_pools[7]->mem_strategy.mem_cap_per_block == width * height / 8"},
};

int64_t block_size(int pool, int64_t area) {
  // Multiplies before it divides, and rounds down: an area of 5 gives 7 for the x1.5 pool.
  return area * kPoolBlocks[pool].times / kPoolBlocks[pool].per;
}

}  // namespace

void MyMemPool::initCaches(int width, int height) {
  const MyTimer timer("initCaches");
  QO_ASSERT(p_pools.empty());
  this->width = width;
  this->height = height;
  const int64_t area = int64_t{width} * height;
  // The least size that each pool serves: one size for the three largest and the smallest, else
  // whatever the next smaller pool's blocks would not hold.
  const int64_t least_sizes[kPools] = {block_size(0, area),     block_size(1, area),
                                       block_size(2, area),     block_size(4, area) + 1,
                                       block_size(5, area) + 1, block_size(6, area) + 1,
                                       block_size(7, area) + 1, block_size(7, area)};
  for (int i = 0; i < kPools; ++i) {
    const MyMemPoolImpl::MemStrategy strategy(block_size(i, area), least_sizes[i],
                                              block_size(i, area));
    // Held by pointer because a pool, with its lock and const members, cannot be moved when the
    // vector grows.
    p_pools.push_back(std::make_unique<MyMemPoolImpl>(kPoolBlocks[i].name, strategy));
  }
  // The pools were made with n_init_caches at 0, so no block is allocated yet.
  for (const auto& pool : p_pools) pool->initCaches();
}

void MyMemPool::prepare_for_usage(const std::array<int, kPools>& counts) {
  const MyTimer timer("prepare_for_usage");
  QO_ASSERT(p_pools.size() == 8);
  // Each pool's blocks are still of the size that the resolution given to initCaches asks for.
  const int64_t area = int64_t{width} * height;
  for (int i = 0; i < kPools; ++i) {
    if (p_pools[i]->mem_strategy().mem_cap_per_block != block_size(i, area)) {
      QO_FAIL(kPoolBlocks[i].check);
    }
  }
  // Shared because a Task must be copyable, which a vector of unique_ptr is not.
  const auto released = std::make_shared<std::vector<MyMemPoolImpl::Storage>>();
  // A negative count is taken as 0; converted to size_t it would ask for a huge number of blocks.
  for (int i = 0; i < kPools; ++i) p_pools[i]->prepare_for_usage(std::max(counts[i], 0), *released);
  ThreadPool::instance().run([released] { released->clear(); });
}

void* MyMemPool::fastMalloc(int size) {
  for (const auto& pool : p_pools) {
    if (void* data = pool->fastMalloc(size)) return data;
  }
  return std::malloc(size);
}

// The size must be the one given to fastMalloc: with another, the owning pool may refuse the block
// and std::free would get a pointer that malloc did not return. A block from before initCaches is
// in no pool's list and rightly ends at std::free.
void MyMemPool::fastFree(void* data, int64_t size) {
  for (const auto& pool : p_pools) {
    if (pool->fastFree(data, size)) return;
  }
  std::free(data);
}

void MyMemPool::clear() {
  for (const auto& pool : p_pools) pool->destroyCaches();
  p_pools.clear();
}

}  // namespace qohdr
