/*
 * Gives cv::Mat storage from MyMemPool, and lets a scope switch the default allocator and put it
 * back. The size that allocate records in the UMatData is the one that deallocate hands back to
 * the pool, which finds the block's pool by it.
 */
#include "support/mat_allocator.h"

#include <climits>
#include <memory>

#include "support/check.h"
#include "support/log.h"
#include "support/memory_cache.h"

namespace qohdr {

cv::UMatData* MyStdMatAllocator::allocate(int dims, const int* sizes, int type, void* user_data,
                                          size_t* step, Access, cv::UMatUsageFlags) const {
  constexpr size_t kAutomaticStep = 0x7fffffff;  // OpenCV's CV_AUTOSTEP
  size_t total = CV_ELEM_SIZE(type);
  // Works from the innermost dimension outwards. For 480 rows of 640 three-byte pixels the steps
  // become 3 and 1920, and the total 921600. A caller's own step may be wider than the row, but
  // not narrower.
  for (int i = dims - 1; i >= 0; --i) {
    if (step && user_data && step[i] != kAutomaticStep) {
      QO_ASSERT(total <= step[i]);
      total = step[i];
    } else if (step) {
      step[i] = total;
    }
    total *= sizes[i];
  }

  // Owned until release(), so that the throw below does not leak it.
  auto u = std::make_unique<cv::UMatData>(this);
  void* data = user_data;
  if (user_data) {
    u->flags |= cv::UMatData::USER_ALLOCATED;
  } else if (total <= INT_MAX) {
    // The pool takes an int; a larger total leaves data null and ends in bad_alloc.
    data = MyMemPool::instance().fastMalloc(static_cast<int>(total));
  }
  if (!data) throw std::bad_alloc();
  u->data = u->origdata = static_cast<uchar*>(data);
  u->size = total;
  return u.release();
}

bool MyStdMatAllocator::allocate(cv::UMatData* u, Access, cv::UMatUsageFlags) const {
  return u != nullptr;
}

void MyStdMatAllocator::deallocate(cv::UMatData* u) const {
  if (!u) return;
  QO_ASSERT(u->urefcount == 0);
  QO_ASSERT(u->refcount == 0);
  // The caller's own storage stays with the caller.
  if (!(u->flags & cv::UMatData::USER_ALLOCATED)) {
    MyMemPool::instance().fastFree(u->origdata, static_cast<int64_t>(u->size));
  }
  delete u;
}

MatAllocatorGuard::MatAllocatorGuard() : saved_(cv::Mat::getDefaultAllocator()) {
  HDR_LOGD("####### set mat allocator to be std allocator(%p) instead of %p\n",
           static_cast<void*>(cv::Mat::getStdAllocator()), static_cast<void*>(saved_));
  cv::Mat::setDefaultAllocator(cv::Mat::getStdAllocator());
}

MatAllocatorGuard::~MatAllocatorGuard() {
  HDR_LOGD("####### restore mat allocator to be %p\n", static_cast<void*>(saved_));
  cv::Mat::setDefaultAllocator(saved_);
}

}  // namespace qohdr
