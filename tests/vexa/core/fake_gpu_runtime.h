/*
 * Poses as a GPU on the host, so that mapping rules can be tested without a device. Buffers come
 * from a CPU allocator relabelled as GPU_BUFFER; a map goes through the base runtime and is
 * counted, and an unmap takes the data pointer away, so that host access depends on being mapped.
 */
#pragma once

#include "vexa/core/memory/general_memory_manager.h"
#include "vexa/core/runtime/runtime.h"
#include "vexa/runtimes/cpu/cpu_allocators.h"

namespace vexa::test {

// Passes for an OpenCL runtime that works in images. Its buffers are host memory that must be
// mapped; it has no images to hand out.
class FakeGpuRuntime : public Runtime {
 public:
  FakeGpuRuntime()
      : Runtime(
            {.thread_pool = std::make_shared<utils::ThreadPool>(1, AFFINITY_NONE), .rpcmem = {}}) {}

  RuntimeType GetRuntimeType() const override { return RT_OPENCL; }
  MemoryType GetBaseMemoryType() const override { return GPU_BUFFER; }
  MemoryType GetUsedMemoryType() const override { return GPU_IMAGE; }
  MemoryManager* GetMemoryManagerByMemType(MemoryType) override { return &manager_; }

  std::unique_ptr<Buffer> MakeSliceBuffer(const NetDef&, const unsigned char* data,
                                          index_t size) override {
    return std::make_unique<Buffer>(MemInfo{GPU_BUFFER, DT_UINT8, {size}},
                                    const_cast<unsigned char*>(data));
  }

  VexaStatus MapBuffer(Buffer* buffer, bool wait) override {
    // A refused mapping is not counted, so maps and unmaps stay comparable after a failure.
    if (fail_mapping) return VEXA_RUNTIME_ERROR;
    ++maps;
    return Runtime::MapBuffer(buffer, wait);
  }

  VexaStatus UnMapBuffer(Buffer* buffer) override {
    ++unmaps;
    buffer->SetData(nullptr);
    return VEXA_SUCCESS;
  }

  bool fail_mapping = false;
  int maps = 0;
  int unmaps = 0;

 private:
  // Declared before manager_, which is built from its address and has to be destroyed first.
  struct BufferAllocator : CpuRefAllocator {
    MemoryType GetMemType() const override { return GPU_BUFFER; }
  } allocator_;
  GeneralMemoryManager manager_{&allocator_};
};

}  // namespace vexa::test
