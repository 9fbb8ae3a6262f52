/*
 * Puts OpenCL buffers and images into ION blocks by giving the driver a record with the block's
 * descriptor and address in place of a plain host pointer. The executor reads the padding and page
 * size that such blocks need, and both allocators pass through `CreateInIon`, differing only in
 * how they find the byte count and make the object. A block is kept only once its object exists;
 * on an error it goes back on return.
 */
#include "vexa/runtimes/opencl/ion/opencl_qc_ion_runtime.h"

namespace vexa {
namespace {

// The Qualcomm flag works together with `CL_MEM_USE_HOST_PTR`: it makes the driver read the host
// pointer argument as a record that describes the memory, not as the memory itself.
constexpr cl_mem_flags kIonFlags =
    CL_MEM_EXT_HOST_PTR_QCOM | CL_MEM_USE_HOST_PTR | CL_MEM_READ_WRITE;

class OpenclQcIonExecutor : public OpenclExecutor {
 public:
  IONType ion_type() const override { return IONType::QUALCOMM_ION; }

  uint32_t qcom_ext_mem_padding() const { return qcom_ext_mem_padding_; }
  uint32_t qcom_page_size() const { return qcom_page_size_; }

 protected:
  void InitGpuDeviceProperty(const cl::Device& device) override {
    OpenclExecutor::InitGpuDeviceProperty(device);
    // A failed query is logged and does not stop the setup; the default of the field then stays in
    // use.
    const auto read = [&device](cl_device_info name, const char* text, uint32_t* value) {
      if (const cl_int error = device.getInfo(name, value); error != CL_SUCCESS) {
        VEXA_LOG(ERROR) << "Failed to get " << text << OpenCLErrorToString(error);
      }
    };
    read(CL_DEVICE_EXT_MEM_PADDING_IN_BYTES_QCOM, "CL_DEVICE_EXT_MEM_PADDING_IN_BYTES_QCOM ",
         &qcom_ext_mem_padding_);
    read(CL_DEVICE_PAGE_SIZE_QCOM, "CL_DEVICE_PAGE_SIZE_QCOM: ", &qcom_page_size_);
    VEXA_VLOG(1) << "Using QUALCOMM ION buffer with padding size: " << qcom_ext_mem_padding_
                 << ", page size: " << qcom_page_size_
                 << ", with host cache policy: CL_MEM_HOST_WRITEBACK_QCOM";
  }

 private:
  uint32_t qcom_ext_mem_padding_ = 0;  // bytes that the GPU may touch behind an object
  uint32_t qcom_page_size_ = 4096;     // a block's address must be a multiple of it
};

// Takes a block for `bytes`, and has `create` make the object from its record.
cl_int CreateInIon(const OpenclExecutor* executor, IonBlocks& blocks, size_t bytes,
                   cl::Memory* memory,
                   const std::function<cl::Memory(cl_mem_ion_host_ptr*, cl_int*)>& create) {
  const auto& device = static_cast<const OpenclQcIonExecutor&>(*executor);
  // The padding enlarges the block but not the object. An image of 10 rows with a pitch of 1024
  // and a padding of 64 takes 10,304 bytes, while its object is made for 10,240.
  const std::optional<IonBlocks::Block> block =
      blocks.Allocate(bytes + device.qcom_ext_mem_padding());
  if (!block) return CL_OUT_OF_HOST_MEMORY;
  void* host = block->host.get();
  // The lower bound of 1 avoids a division by zero should the device report a page size of 0. With
  // pages of 4096, an address ending in 0x1800 leaves a remainder of 2048 and is refused.
  if (reinterpret_cast<uintptr_t>(host) % std::max(device.qcom_page_size(), 1u) != 0) {
    VEXA_LOG(ERROR) << "ION memory address: " << host
                    << " must be aligned to page size: " << device.qcom_page_size();
    return CL_INVALID_HOST_PTR;
  }

  // The write-back policy means that the CPU's caches may hold data the GPU does not see, hence
  // the synchronization when a buffer is mapped and unmapped. The record lives only until this
  // function returns.
  cl_mem_ion_host_ptr record = {
      {CL_MEM_ION_HOST_PTR_QCOM, CL_MEM_HOST_WRITEBACK_QCOM}, block->fd, host};
  cl_int error = CL_SUCCESS;
  *memory = create(&record, &error);
  // The key is the address of the wrapper, not the OpenCL handle, and is the same pointer that
  // `Delete` later receives.
  if (error == CL_SUCCESS) blocks.Keep(memory, *block);
  return error;
}

class OpenclQcIonBufferAllocator : public OpenclIonAllocator<OpenclBufferAllocator> {
 public:
  using OpenclIonAllocator::OpenclIonAllocator;

 protected:
  cl_int Create(size_t bytes, cl::Memory* buffer) override {
    return CreateInIon(executor_, *blocks_, bytes, buffer, [&](void* record, cl_int* error) {
      return cl::Buffer(executor_->context(), kIonFlags, bytes, record, error);
    });
  }
};

class OpenclQcIonImageAllocator : public OpenclIonAllocator<OpenclImageAllocator> {
 public:
  using OpenclIonAllocator::OpenclIonAllocator;

 protected:
  cl_int Create(const cl::ImageFormat& format, size_t width, size_t height,
                cl::Memory* image) override {
    // The driver decides the row pitch, which may exceed the width in bytes. The same value must
    // size the block and describe the image, or rows would run past the memory.
    size_t pitch = 0;
    const cl_int asked =
        clGetDeviceImageInfoQCOM(executor_->device()(), width, height, &format, CL_IMAGE_ROW_PITCH,
                                 sizeof(pitch), &pitch, nullptr);
    if (asked != CL_SUCCESS) {
      VEXA_LOG(ERROR) << "clGetDeviceImageInfoQCOM failed, error: " << OpenCLErrorToString(asked);
      return asked;
    }
    return CreateInIon(executor_, *blocks_, height * pitch, image,
                       [&](void* record, cl_int* error) {
                         return cl::Image2D(executor_->context(), kIonFlags, format, width, height,
                                            pitch, record, error);
                       });
  }
};

}  // namespace

std::unique_ptr<OpenclExecutor> OpenclQcIonRuntime::NewExecutor() const {
  return std::make_unique<OpenclQcIonExecutor>();
}

OpenclRuntime::Allocators OpenclQcIonRuntime::NewAllocators() {
  return {std::make_unique<OpenclQcIonBufferAllocator>(GetOpenclExecutor(), blocks_),
          std::make_unique<OpenclQcIonImageAllocator>(GetOpenclExecutor(), blocks_)};
}

}  // namespace vexa
