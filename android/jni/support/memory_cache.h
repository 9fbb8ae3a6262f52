// Keeps the large blocks of a capture for the next one of the same size. Until initCaches is called
// there are no pools, and every request is a plain allocation.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "support/spin_lock.h"

namespace qohdr {

// Blocks of one capacity, for requests within one range of sizes.
// No capture makes one; only MyMemPool::initCaches, which its tests run, does.
class MyMemPoolImpl {
 public:
  using Storage = std::unique_ptr<uint8_t[]>;

  struct MemStrategy {
    MemStrategy(int64_t capacity, int64_t min_size, int64_t max_size);

    int64_t mem_cap_per_block;
    int64_t accepted_min_size;
    int64_t accepted_max_size;
  };

  MyMemPoolImpl(std::string name, MemStrategy strategy, int n_init_caches = 0);

  void initCaches();

  // Brings the pool to `count` blocks, as far as those in use allow. The storage of the surplus is
  // moved to `released`.
  void prepare_for_usage(size_t count, std::vector<Storage>& released);

  // Null, or false, if the size or the block is not this pool's.
  void* fastMalloc(int size);
  bool fastFree(void* data, int64_t size);

  // No block may be in use.
  void destroyCaches();

  const std::string& name() const { return name_; }
  const MemStrategy& mem_strategy() const { return mem_strategy_; }
  int64_t mem_used() const;
  int64_t mem_allocated() const;

 private:
  struct CacheBlock {
    Storage data;
    bool used = false;
  };

  bool accepts(int64_t size) const;
  CacheBlock& add_block();
  void grow_to(size_t count, const char* operation);

  const std::string name_;
  const MemStrategy mem_strategy_;
  const int n_init_caches_;
  mutable SpinLock lock_;
  std::list<CacheBlock> caches_;  // oldest first
};

// Eight pools whose blocks are 12, 4, 3, 3/2, 1, 1/2, 1/4 and 1/8 times the image's area.
// initCaches and clear must not run beside any other call.
class MyMemPool {
 public:
  static constexpr int kPools = 8;

  static MyMemPool& instance();

  // No capture calls this; its tests do.
  void initCaches(int width, int height);

  // Brings each pool to its count of blocks. A worker frees the surplus.
  // No capture calls this; its tests do.
  void prepare_for_usage(const std::array<int, kPools>& counts);

  // No capture calls these; only MyStdMatAllocator, which no capture installs, and their tests do.
  void* fastMalloc(int size);
  void fastFree(void* data, int64_t size);  // with the size that was asked for

  void clear();

  // Called by the branches where a capture's memory could be given back; nothing is, so far.
  void memcache_hook() {}

  // No capture calls this; its tests do.
  const MyMemPoolImpl& pool(int index) const { return *p_pools.at(index); }

 private:
  std::vector<std::unique_ptr<MyMemPoolImpl>> p_pools;
  int width = 0, height = 0;  // the resolution given to initCaches
};

}  // namespace qohdr
