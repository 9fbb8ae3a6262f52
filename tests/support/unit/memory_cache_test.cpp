/*
 * Checks that the cache sorts blocks into pools by size, reuses them and never drops one in use,
 * and that cv::Mat can draw on it. The sizes all follow from initCaches(64, 48), where 64 * 48 =
 * 3072 bytes is one plane. The last test uses the shared instance and must leave it empty, with
 * OpenCV's own allocator back in place.
 */
#include "support/memory_cache.h"

#include <gtest/gtest.h>

#include "support/mat_allocator.h"
#include "support/thread_pool.h"

namespace qohdr {
namespace {

TEST(MemoryCache, EachSizeGoesToItsPoolAndItsBlockIsReused) {
  MyMemPool cache;
  cache.initCaches(64, 48);
  constexpr int kNoPool = -1;
  // Pools 4, 2, 1 and 0 are met with 1, 3, 4 and 12 planes. 385 and 384 fall on two sides of a
  // boundary. 383 and 5000 fit no pool but can still be allocated and freed.
  const std::pair<int, int> cases[] = {{36864, 0},     {12288, 1},     {9216, 2}, {3073, 3},
                                       {3072, 4},      {769, 5},       {385, 6},  {384, 7},
                                       {383, kNoPool}, {5000, kNoPool}};
  for (const auto& [size, pool] : cases) {
    void* block = cache.fastMalloc(size);
    for (int i = 0; i < MyMemPool::kPools; ++i) EXPECT_EQ(cache.pool(i).mem_used() > 0, i == pool);
    cache.fastFree(block, size);
    if (pool == kNoPool) continue;
    // A second free of a pooled block is refused, and the next request of that size gets the same
    // block back.
    EXPECT_THROW(cache.fastFree(block, size), cv::Exception);
    EXPECT_EQ(cache.fastMalloc(size), block);
    cache.fastFree(block, size);
  }
  EXPECT_THROW(cache.initCaches(64, 48), cv::Exception);
}

TEST(MemoryCache, TrimmingAndClearingSpareBlocksInUse) {
  MyMemPool cache;
  cache.initCaches(64, 48);
  cache.prepare_for_usage({0, 0, 0, 0, 5, 0, 0, 0});
  EXPECT_EQ(cache.pool(4).mem_allocated(), 5 * 3072);
  void* blocks[] = {cache.fastMalloc(3000), cache.fastMalloc(3000)};
  // One block is wanted, but two are in use, so trimming from 5 stops at 2.
  cache.prepare_for_usage({0, 0, 0, 0, 1, 0, 0, 0});
  EXPECT_EQ(cache.pool(4).mem_allocated(), 2 * 3072);
  EXPECT_THROW(cache.clear(), cv::Exception);
  for (void* block : blocks) cache.fastFree(block, 3000);
  cache.clear();
  // Tasks still in the shared thread pool finish while the local cache is alive.
  ThreadPool::instance().waitAll();
}

TEST(MatAllocator, ServesMatricesFromTheCacheExceptUnderTheGuard) {
  MyMemPool& cache = MyMemPool::instance();
  cache.initCaches(64, 48);
  MyStdMatAllocator allocator;
  cv::Mat::setDefaultAllocator(&allocator);
  {
    // The guard is a temporary that lasts to the end of this statement, so the matrix is allocated
    // while it is in force.
    const cv::Mat guarded = (MatAllocatorGuard(), cv::Mat(48, 64, CV_8UC3));
    EXPECT_EQ(cache.pool(2).mem_used(), 0);
    const cv::Mat pooled(48, 64, CV_8UC3, cv::Scalar::all(1));
    // 48 * 64 * 3 = 9216 bytes, the size of pool 2.
    EXPECT_EQ(cache.pool(2).mem_used(), 9216);
  }
  // The local allocator is about to go, so later matrices must not find it as the default.
  cv::Mat::setDefaultAllocator(cv::Mat::getStdAllocator());
  // Succeeds because the pooled matrix gave its block back when its scope closed.
  EXPECT_NO_THROW(cache.clear());
}

}  // namespace
}  // namespace qohdr
