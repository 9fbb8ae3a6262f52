/*
 * Puts OpenCL buffers and images into ION blocks by importing each block's descriptor through
 * Arm's extension. The executor looks up the import function and the pitch alignment when it sets
 * up the device, and the allocators use both in `Create`. An image is made in two steps, as a
 * buffer over the block and then as an image over that buffer. On success the block is kept under
 * the address of the `cl::Memory`, where mapping and deletion look for it.
 */
#include "vexa/runtimes/opencl/ion/opencl_mtk_ion_runtime.h"

namespace vexa {
namespace {

class OpenclMtkIonExecutor : public OpenclExecutor {
 public:
  IONType ion_type() const override { return IONType::MTK_ION; }

  // In pixels, and at least 1.
  cl_uint image_pitch_alignment() const { return std::max(image_pitch_alignment_, 1u); }

  // A buffer over the first bytes of a block.
  cl::Memory ImportIonMemory(int fd, size_t bytes, cl_int* error) const {
    constexpr cl_import_properties_arm kDmaBuf[] = {CL_IMPORT_TYPE_ARM, CL_IMPORT_TYPE_DMA_BUF_ARM,
                                                    0};
    // The import returns a reference that belongs to the caller. The `false` makes the wrapper
    // take it over without retaining it again, so destroying the wrapper releases the object.
    return cl::Memory(import_memory_(context()(), CL_MEM_READ_WRITE, kDmaBuf, &fd, bytes, error),
                      false);
  }

 protected:
  void InitGpuDeviceProperty(const cl::Device& device) override {
    OpenclExecutor::InitGpuDeviceProperty(device);
    // The result of this query is not checked. If it fails, the field stays 0 and the getter
    // answers 1, which means no rounding.
    device.getInfo(CL_DEVICE_IMAGE_PITCH_ALIGNMENT, &image_pitch_alignment_);
    import_memory_ = reinterpret_cast<decltype(import_memory_)>(
        clGetExtensionFunctionAddressForPlatform(platform()(), "clImportMemoryARM"));
    VEXA_REQUIRE(import_memory_ != nullptr, "can't get extension function", "clImportMemoryARM");
  }

 private:
  decltype(&clImportMemoryARM) import_memory_ = nullptr;
  cl_uint image_pitch_alignment_ = 0;
};

// The cast is unchecked. It holds because the runtime below creates this executor type along with
// these allocators.
const OpenclMtkIonExecutor& AsMtk(const OpenclExecutor* executor) {
  return static_cast<const OpenclMtkIonExecutor&>(*executor);
}

class OpenclMtkIonBufferAllocator : public OpenclIonAllocator<OpenclBufferAllocator> {
 public:
  using OpenclIonAllocator::OpenclIonAllocator;

 protected:
  cl_int Create(size_t bytes, cl::Memory* buffer) override {
    const std::optional<IonBlocks::Block> block = blocks_->Allocate(bytes);
    if (!block) return CL_OUT_OF_HOST_MEMORY;
    cl_int error = CL_SUCCESS;
    *buffer = AsMtk(executor_).ImportIonMemory(block->fd, bytes, &error);
    // Without this the local `block` would be the last owner, and the memory would go back on
    // return, as it does after an error.
    if (error == CL_SUCCESS) blocks_->Keep(buffer, *block);
    return error;
  }
};

class OpenclMtkIonImageAllocator : public OpenclIonAllocator<OpenclImageAllocator> {
 public:
  using OpenclIonAllocator::OpenclIonAllocator;

 protected:
  cl_int Create(const cl::ImageFormat& format, size_t width, size_t height,
                cl::Memory* image) override {
    const size_t pixel_bytes = format.image_channel_data_type == CL_HALF_FLOAT ? 8 : 16;
    // In bytes. With a width of 100, an alignment of 64 and half floats, the row is rounded up to
    // 128 pixels of 8 bytes, a pitch of 1024.
    const size_t pitch = RoundUp(width, AsMtk(executor_).image_pitch_alignment()) * pixel_bytes;
    const std::optional<IonBlocks::Block> block = blocks_->Allocate(height * pitch);
    if (!block) return CL_OUT_OF_HOST_MEMORY;
    cl_int error = CL_SUCCESS;
    // Declared after the block and so destroyed before it: when a later step fails, the import is
    // released while its memory still exists.
    const cl::Memory pixels = AsMtk(executor_).ImportIonMemory(block->fd, height * pitch, &error);
    if (error != CL_SUCCESS) return error;

    cl_image_desc description = {};
    description.image_type = CL_MEM_OBJECT_IMAGE2D;
    description.image_width = width;
    description.image_height = height;
    description.image_row_pitch = pitch;
    description.buffer = pixels();  // the image keeps a reference of its own
    *image = clCreateImage(executor_->context()(), 0, &format, &description, nullptr, &error);
    if (error == CL_SUCCESS) blocks_->Keep(image, *block);
    return error;
  }
};

}  // namespace

std::unique_ptr<OpenclExecutor> OpenclMtkIonRuntime::NewExecutor() const {
  return std::make_unique<OpenclMtkIonExecutor>();
}

OpenclRuntime::Allocators OpenclMtkIonRuntime::NewAllocators() {
  return {std::make_unique<OpenclMtkIonBufferAllocator>(GetOpenclExecutor(), blocks_),
          std::make_unique<OpenclMtkIonImageAllocator>(GetOpenclExecutor(), blocks_)};
}

}  // namespace vexa
