// Where cv::Mat gets its storage.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// Takes matrix storage from the memory cache.
// No capture installs one; its tests do.
class MyStdMatAllocator final : public cv::MatAllocator {
 public:
#if CV_VERSION_MAJOR < 4
  using Access = int;
#else
  using Access = cv::AccessFlag;
#endif

  cv::UMatData* allocate(int dims, const int* sizes, int type, void* user_data, size_t* step,
                         Access flags, cv::UMatUsageFlags usage) const override;
  bool allocate(cv::UMatData* u, Access flags, cv::UMatUsageFlags usage) const override;
  void deallocate(cv::UMatData* u) const override;
};

// Makes OpenCV's own allocator the default for a scope, in which objects that outlive the capture
// are built.
class MatAllocatorGuard {
 public:
  MatAllocatorGuard();
  MatAllocatorGuard(const MatAllocatorGuard&) = delete;
  MatAllocatorGuard& operator=(const MatAllocatorGuard&) = delete;
  ~MatAllocatorGuard();

 private:
  cv::MatAllocator* const saved_;
};

}  // namespace qohdr
