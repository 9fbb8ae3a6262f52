/*
 * Reuses images within separate pools, one for each rent type. `ObtainMemory` takes an idle image
 * that is large enough or allocates one, and `ReleaseMemory` puts it back among the idle ones
 * without freeing it. Memory returns to the allocator only through `ReleaseAllMemory` with `del`
 * set, or in the destructor, which also deletes images still in use. Pointers from `ObtainMemory`
 * must not be used after that.
 */
#include "vexa/runtimes/opencl/opencl_image_manager.h"

#include <algorithm>

#include "vexa/utils/check.h"

namespace vexa {
namespace {

auto FindImage(auto& images, const void* ptr) {
  return std::ranges::find(images, ptr,
                           [](const auto& entry) -> const void* { return entry.second.memory(); });
}

bool Holds(const MemInfo& image, const MemInfo& wanted) {
  return image.data_type == wanted.data_type && image.dims[0] >= wanted.dims[0] &&
         image.dims[1] >= wanted.dims[1];
}

}  // namespace

OpenclImageManager::~OpenclImageManager() {
  for (auto& [rent_type, pool] : image_pools_) {
    DeleteImages(pool.used_images, "used");
    DeleteImages(pool.free_images, "free");
  }
}

VexaStatus OpenclImageManager::ObtainMemory(const MemInfo& info, BufRentType rent_type,
                                            void** result) {
  VEXA_CHECK(info.mem_type == MemoryType::GPU_IMAGE);
  ImagePool& pool = image_pools_[rent_type];
  // Images are ordered by size, so the search skips those that are too small and takes the first
  // that fits. The size alone is not enough: for 100x20, an image of 50x60 has more pixels but is
  // too narrow, while one of 120x30 will do.
  const auto idle = std::find_if(pool.free_images.lower_bound(info.size()), pool.free_images.end(),
                                 [&](const auto& entry) { return Holds(entry.second, info); });
  if (idle != pool.free_images.end()) {
    VEXA_VLOG(3) << "OpenclImageManager::MemoryPool::ObtainMemory Old memory: "
                 << MakeString(info.dims);
    *result = idle->second.memory();
    // Moving the node keeps the entry with its real dimensions, which may exceed those requested.
    // The pointer is read beforehand because extraction invalidates the iterator.
    pool.used_images.insert(pool.free_images.extract(idle));
    return VEXA_SUCCESS;
  }

  VEXA_VLOG(3) << "OpenclImageManager::MemoryPool::ObtainMemory New memory: "
               << MakeString(info.dims);
  void* ptr = nullptr;
  // On failure this returns before anything is recorded, so `used_images` holds only images that
  // were really allocated.
  VEXA_RETURN_IF_ERROR(allocator_->New(info, &ptr));
  pool.used_images.emplace(info.size(), Buffer(info, ptr));
  *result = ptr;
  return VEXA_SUCCESS;
}

void OpenclImageManager::ReleaseMemory(void* ptr, BufRentType rent_type) {
  const auto found = image_pools_.find(rent_type);
  if (found == image_pools_.end()) {
    VEXA_FATAL("OpenclImageManager::ReleaseSharedMemory in an unknown namespace: ", rent_type);
  }
  ImagePool& pool = found->second;
  // Only images in use are searched, so releasing the same pointer twice ends in the fatal branch
  // below.
  const auto image = FindImage(pool.used_images, ptr);
  if (image == pool.used_images.end()) {
    VEXA_FATAL("OpenclImageManager::ImagePool::ReleaseMemory, but find an unknown ptr: ", ptr);
  }
  pool.free_images.insert(pool.used_images.extract(image));
}

Shape OpenclImageManager::GetMemoryRealSize(const void* ptr) const {
  // Idle images are searched too, so an image can still be looked up after its release.
  for (const auto& [rent_type, pool] : image_pools_) {
    for (const Images* images : {&pool.used_images, &pool.free_images}) {
      if (const auto image = FindImage(*images, ptr); image != images->end())
        return image->second.dims;
    }
  }
  VEXA_FATAL("GetMemoryRealSize, can not find ptr: ", ptr);
}

void OpenclImageManager::ReleaseAllMemory(BufRentType rent_type, bool del) {
  const auto found = image_pools_.find(rent_type);
  if (found == image_pools_.end()) return;
  ImagePool& pool = found->second;
  for (const auto& [pixels, image] : pool.used_images) {
    VEXA_VLOG(3) << "ReleaseAllMemory, ptr: " << image.memory();
  }
  // Images that callers still hold become idle as well, and the next `ObtainMemory` may hand them
  // out again.
  pool.free_images.merge(pool.used_images);
  if (del) DeleteImages(pool.free_images, "free");
}

void OpenclImageManager::DeleteImages(Images& images, const char* kind) {
  for (const auto& [pixels, image] : images) {
    VEXA_VLOG(2) << "Finally release " << kind << " image, size: " << pixels
                 << ", width: " << image.dims[0] << ", height: " << image.dims[1];
    allocator_->Delete(image.memory());
  }
  // Dropping the entries keeps a later pass, such as the destructor's, from deleting the same
  // memory again.
  images.clear();
}

}  // namespace vexa
