/*
 * Serves nets from host memory: it tries to pin the calling thread in Init, decides whether a
 * model's weights can be used where they lie, and hands out one memory manager. The heap and
 * shared-memory variants differ in the allocator they pass to CpuRuntime, which owns it and lends
 * it to the manager.
 */
#include "vexa/runtimes/cpu/cpu_runtime.h"

#include <algorithm>

#include "vexa/core/engine_settings.h"
#include "vexa/core/proto/net_def_helper.h"
#include "vexa/port/env.h"
#include "vexa/runtimes/cpu/cpu_allocators.h"

namespace vexa {
namespace {

// The hint is a copy, so whatever GetCPUCoresToUse writes through the pointer stays here. An empty
// core list leaves the thread's affinity alone.
VexaStatus SetCpuAffinity(int num_threads_hint, utils::CPUAffinityPolicy policy) {
  std::vector<float> cpu_max_freqs;
  VEXA_RETURN_IF_ERROR(Env::Default()->GetCPUMaxFreq(&cpu_max_freqs));
  std::vector<size_t> cores_to_use;
  VEXA_RETURN_IF_ERROR(
      utils::GetCPUCoresToUse(cpu_max_freqs, policy, &num_threads_hint, &cores_to_use));
  if (cores_to_use.empty()) return VEXA_SUCCESS;
  VEXA_VLOG(1) << "Set affinity : " << MakeString(cores_to_use);
  return Env::Default()->SchedSetAffinity(cores_to_use);
}

bool WeightsAreAligned(const NetDef& net_def, const unsigned char* model_data) {
  return std::ranges::all_of(net_def.tensors(), [&](const ConstTensor& weight) {
    // The address counts, not the offset alone: a 4-byte weight at offset 8 of a blob that starts
    // at 4098 lies at 4106, and 4106 % 4 is 2, so it is misaligned.
    const auto address = reinterpret_cast<uintptr_t>(model_data + weight.offset());
    return address % GetEnumTypeSize(weight.data_type()) == 0;
  });
}

}  // namespace

// The manager must take allocator_.get(), as the parameter is null once moved from. allocator_ is
// declared before memory_manager_, so it is set first and destroyed last.
CpuRuntime::CpuRuntime(const RuntimeContext& context, std::unique_ptr<Allocator> allocator)
    : Runtime(context), allocator_(std::move(allocator)), memory_manager_(allocator_.get()) {}

VexaStatus CpuRuntime::Init(const EngineSettings& settings, MemoryType) {
  static_cast<void>(SetCpuAffinity(settings.num_threads_hint, settings.cpu_affinity_policy));
  return VEXA_SUCCESS;
}

std::unique_ptr<Buffer> CpuRuntime::MakeSliceBuffer(const NetDef& net_def,
                                                    const unsigned char* model_data,
                                                    index_t model_data_size) {
  // Quantized tensors in a model that is not quantized as a whole need converting. So do halves,
  // which GetComputeDataType turns into floats.
  const bool dequantizes = HasQuantizedTensor(net_def) && !IsQuantizedModel(net_def);
  if (HasHalfTensor(net_def) || dequantizes || !WeightsAreAligned(net_def, model_data)) {
    return nullptr;
  }
  // Nothing writes to a weight.
  return std::make_unique<Buffer>(MemInfo{CPU_BUFFER, DT_UINT8, {model_data_size}},
                                  const_cast<unsigned char*>(model_data));
}

DataType CpuRuntime::GetComputeDataType(const NetDef&, const ConstTensor& tensor) const {
  return tensor.data_type() == DT_HALF ? DT_FLOAT : tensor.data_type();
}

MemoryManager* CpuRuntime::GetMemoryManagerByMemType(MemoryType mem_type) {
  VEXA_CHECK(mem_type == CPU_BUFFER,
             "CpuRuntime::GetMemoryManagerByMemType find an invalid mem type:", mem_type);
  return &memory_manager_;
}

CpuRefRuntime::CpuRefRuntime(const RuntimeContext& context)
    : CpuRuntime(context, std::make_unique<CpuRefAllocator>()) {}

CpuRefRuntime::~CpuRefRuntime() { VEXA_VLOG(1) << "Destroy CpuRefRuntime"; }

CpuIonRuntime::CpuIonRuntime(const RuntimeContext& context)
    : CpuRuntime(context, std::make_unique<CpuIonAllocator>(context.rpcmem)) {
  // The blocks come from context.rpcmem, so the context must be of the ION kind.
  VEXA_CHECK(context.context_type == RuntimeContextType::RCT_ION);
}

}  // namespace vexa
