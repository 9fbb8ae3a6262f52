// The memory that these hand out is a `cl::Memory` on the heap.
#pragma once

#include "vexa/core/memory/allocator.h"
#include "vexa/runtimes/opencl/core/opencl_executor.h"

namespace vexa {

class OpenclBufferAllocator : public Allocator {
 public:
  explicit OpenclBufferAllocator(const OpenclExecutor* executor) : executor_(executor) {}

  MemoryType GetMemType() const override { return GPU_BUFFER; }
  // A request for no bytes succeeds without a buffer.
  VexaStatus New(const MemInfo& info, void** result) override;
  void Delete(void* data) override;

 protected:
  virtual cl_int Create(size_t bytes, cl::Memory* buffer);

  const OpenclExecutor* executor_;
};

class OpenclImageAllocator : public Allocator {
 public:
  explicit OpenclImageAllocator(const OpenclExecutor* executor) : executor_(executor) {}

  MemoryType GetMemType() const override { return GPU_IMAGE; }
  VexaStatus New(const MemInfo& info, void** result) override;
  void Delete(void* data) override;

 protected:
  virtual cl_int Create(const cl::ImageFormat& format, size_t width, size_t height,
                        cl::Memory* image);

  const OpenclExecutor* executor_;
};

}  // namespace vexa
