/*
 * Runs the image manager on an allocator that hands out counted integers instead of GPU images, so
 * that reuse can be read from the returned pointers and the live count. The single test scripts a
 * series of rents and returns in which the state left by one step decides the result of the next.
 */
#include <gtest/gtest.h>

#include "vexa/runtimes/opencl/opencl_image_manager.h"

namespace vexa {
namespace {

struct CountingAllocator : Allocator {
  MemoryType GetMemType() const override { return GPU_IMAGE; }
  VexaStatus New(const MemInfo&, void** result) override {
    *result = new int(++live);
    return VEXA_SUCCESS;
  }
  void Delete(void* data) override {
    --live;
    delete static_cast<int*>(data);
  }

  int live = 0;
};

void* Obtain(MemoryManager& manager, const Shape& size, DataType dtype = DT_FLOAT,
             BufRentType rent_type = RENT_SHARE) {
  void* image = nullptr;
  EXPECT_TRUE(manager.ObtainMemory({GPU_IMAGE, dtype, size}, rent_type, &image).ok());
  return image;
}

TEST(ImageManager, ReusesTheSmallestImageThatFitsBothWays) {
  CountingAllocator allocator;
  {
    OpenclImageManager manager(&allocator);
    void* large = Obtain(manager, {64, 64});
    void* square = Obtain(manager, {32, 32});
    void* twin = Obtain(manager, {32, 32});
    // The order of return matters: twin comes back before square, and of two equally small images
    // the request for {8, 8} gets twin.
    for (void* image : {large, twin, square}) manager.ReleaseMemory(image, RENT_SHARE);

    Obtain(manager, {8, 8}, DT_HALF);
    Obtain(manager, {8, 8}, DT_FLOAT, RENT_PRIVATE);
    EXPECT_EQ(allocator.live, 5);
    EXPECT_EQ(Obtain(manager, {16, 64}), large);
    EXPECT_EQ(manager.GetMemoryRealSize(large), (Shape{64, 64}));
    EXPECT_EQ(Obtain(manager, {8, 8}), twin);

    manager.ReleaseAllMemory(RENT_SHARE, false);
    EXPECT_EQ(Obtain(manager, {64, 64}), large);
    manager.ReleaseAllMemory(RENT_SHARE, true);
    // What is left is the private image.
    EXPECT_EQ(allocator.live, 1);
  }
  EXPECT_EQ(allocator.live, 0);
}

}  // namespace
}  // namespace vexa
