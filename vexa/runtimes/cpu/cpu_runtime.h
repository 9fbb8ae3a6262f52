#pragma once

#include <memory>

#include "vexa/core/memory/general_memory_manager.h"
#include "vexa/core/runtime/runtime.h"

namespace vexa {

// Host memory from one allocator.
class CpuRuntime : public Runtime {
 public:
  CpuRuntime(const RuntimeContext& context, std::unique_ptr<Allocator> allocator);

  // Pins the calling thread as the settings ask. That it could not is no failure.
  VexaStatus Init(const EngineSettings& settings, MemoryType mem_type) override;
  RuntimeType GetRuntimeType() const override { return RT_CPU; }

  // The blob itself, which must then outlive the net; null if a weight has to be converted.
  std::unique_ptr<Buffer> MakeSliceBuffer(const NetDef& net_def, const unsigned char* model_data,
                                          index_t model_data_size) override;
  DataType GetComputeDataType(const NetDef& net_def, const ConstTensor& tensor) const override;
  MemoryManager* GetMemoryManagerByMemType(MemoryType mem_type) override;

 private:
  std::unique_ptr<Allocator> allocator_;
  GeneralMemoryManager memory_manager_;
};

// On the heap.
class CpuRefRuntime : public CpuRuntime {
 public:
  explicit CpuRefRuntime(const RuntimeContext& context);
  ~CpuRefRuntime() override;
};

// On the context's shared memory.
class CpuIonRuntime : public CpuRuntime {
 public:
  explicit CpuIonRuntime(const RuntimeContext& context);
  RuntimeSubType GetRuntimeSubType() const override { return RT_SUB_CPU_ION; }
};

}  // namespace vexa
