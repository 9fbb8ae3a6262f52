#pragma once

#include <map>

#include "vexa/core/memory/allocator.h"
#include "vexa/core/memory/memory_manager.h"

namespace vexa {

// Manages images. A request gets the idle image with the fewest pixels that has its element type
// and is at least as wide and as high.
class OpenclImageManager : public MemoryManager {
 public:
  // The allocator must outlive the manager.
  explicit OpenclImageManager(Allocator* allocator) : allocator_(allocator) {}
  ~OpenclImageManager() override;
  OpenclImageManager(const OpenclImageManager&) = delete;
  OpenclImageManager& operator=(const OpenclImageManager&) = delete;

  VexaStatus ObtainMemory(const MemInfo& info, BufRentType rent_type, void** result) override;
  void ReleaseMemory(void* ptr, BufRentType rent_type) override;
  Shape GetMemoryRealSize(const void* ptr) const override;
  void ReleaseAllMemory(BufRentType rent_type, bool del) override;

 private:
  using Images = std::multimap<index_t, Buffer>;  // by pixels, then by age
  struct ImagePool {
    Images used_images;
    Images free_images;
  };

  void DeleteImages(Images& images, const char* kind);

  Allocator* allocator_;
  std::map<BufRentType, ImagePool> image_pools_;
};

}  // namespace vexa
