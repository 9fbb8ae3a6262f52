#pragma once

#include <memory>

#include "vexa/core/memory/allocator.h"
#include "vexa/core/runtime/runtime.h"

namespace vexa {

class OpenclExecutor;

// What the OpenCL runtimes share: the executor, and a pool of buffers and one of images. They
// differ in where the memory comes from and in how it is mapped.
class OpenclRuntime : public Runtime {
 public:
  explicit OpenclRuntime(const RuntimeContext& context);
  ~OpenclRuntime() override;

  // Refuses any other runtime.
  static OpenclRuntime* Get(Runtime* runtime);
  static OpenclRuntime* Get(const OpContext* context);

  // `mem_type` is what the operators are to work in.
  VexaStatus Init(const EngineSettings& settings, MemoryType mem_type) override;
  VexaStatus BeforeRun(const EngineSettings& settings) override;

  // Null before `Init`.
  OpenclExecutor* GetOpenclExecutor() const { return opencl_executor_.get(); }

  RuntimeType GetRuntimeType() const override { return RT_OPENCL; }
  MemoryType GetBaseMemoryType() const override { return GPU_BUFFER; }
  MemoryType GetUsedMemoryType() const override { return mem_type_; }

  std::unique_ptr<Buffer> MakeSliceBuffer(const NetDef& net_def, const unsigned char* model_data,
                                          index_t model_data_size) override;
  DataType GetComputeDataType(const NetDef& net_def, const ConstTensor& tensor) const override;

  MemoryManager* GetMemoryManagerByMemType(MemoryType mem_type) override;
  Shape ComputeBufDimFromTensorShape(MemoryType mem_type, const Shape& shape,
                                     BufferContentType content_type,
                                     uint32_t content_param) const override;
  bool CanReuseBuffer(const Buffer& buffer, const Shape& shape, BufferContentType content_type,
                      uint32_t content_param) override;

 protected:
  struct Allocators {
    std::unique_ptr<Allocator> buffer;
    std::unique_ptr<Allocator> image;
  };

  virtual std::unique_ptr<OpenclExecutor> NewExecutor() const = 0;
  // Once the executor is ready.
  virtual Allocators NewAllocators() = 0;

 private:
  VexaStatus CreateOpenclExecutorAndInit(const EngineSettings& settings);

  // Each needs those above it.
  std::unique_ptr<OpenclExecutor> opencl_executor_;
  Allocators allocators_;
  std::unique_ptr<MemoryManager> buffer_manager_;
  std::unique_ptr<MemoryManager> image_manager_;
  MemoryType mem_type_ = GPU_IMAGE;
};

}  // namespace vexa
