#pragma once

#include <memory>
#include <unordered_map>

#include "vexa/core/memory/memory_manager.h"
#include "vexa/core/tensor.h"
#include "vexa/parallel/thread_pool.h"

namespace vexa {

struct EngineSettings;
class OpContext;
class Rpcmem;

// Tells apart the engines that share a runtime.
using EngineId = const void*;

enum class RuntimeContextType { RCT_NORMAL = 0, RCT_ION = 1 };

// What a runtime is made from. It keeps shares, since it may outlive the engine that made it.
struct RuntimeContext {
  RuntimeContextType context_type = RuntimeContextType::RCT_NORMAL;
  std::shared_ptr<utils::ThreadPool> thread_pool;
  std::shared_ptr<Rpcmem> rpcmem;  // null if the device has no shared memory
};

// One kind of device: it sizes, rents out and maps the memory of tensors. Used by one thread at a
// time.
class Runtime {
 public:
  explicit Runtime(const RuntimeContext& context) : thread_pool_(context.thread_pool) {}
  virtual ~Runtime() = default;

  virtual VexaStatus Init(const EngineSettings& settings, MemoryType mem_type);
  virtual VexaStatus BeforeRun(const EngineSettings& settings);
  virtual VexaStatus AfterRun() { return VEXA_SUCCESS; }

  virtual RuntimeType GetRuntimeType() const = 0;
  virtual RuntimeSubType GetRuntimeSubType() const { return RT_SUB_REF; }
  // The memory of weights and of a net's inputs and outputs.
  virtual MemoryType GetBaseMemoryType() const { return CPU_BUFFER; }
  // The memory that the operators work in.
  virtual MemoryType GetUsedMemoryType() const { return GetBaseMemoryType(); }

  utils::ThreadPool* thread_pool() const { return thread_pool_.get(); }

  // Weights.

  // A buffer with the whole blob, of which each weight can be a slice; or null, to have each
  // copied.
  virtual std::unique_ptr<Buffer> MakeSliceBuffer(const NetDef& net_def,
                                                  const unsigned char* model_data,
                                                  index_t model_data_size) = 0;
  // The type that a weight gets when it is copied.
  virtual DataType GetComputeDataType(const NetDef& net_def, const ConstTensor& tensor) const;

  // Buffers.

  virtual MemoryManager* GetMemoryManagerByMemType(MemoryType mem_type) = 0;
  virtual Shape ComputeBufDimFromTensorShape(MemoryType mem_type, const Shape& shape,
                                             BufferContentType content_type,
                                             uint32_t content_param) const;
  // Whether the buffer's memory holds a tensor of that shape.
  virtual bool CanReuseBuffer(const Buffer& buffer, const Shape& shape,
                              BufferContentType content_type, uint32_t content_param);
  // Set and clear the buffer's host pointer. `Tensor::MappingGuard` is the way to call them.
  virtual VexaStatus MapBuffer(Buffer* buffer, bool wait);
  virtual VexaStatus UnMapBuffer(Buffer* buffer);

  // Throws when memory runs out.
  Buffer ObtainBuffer(const MemInfo& info, BufRentType rent_type);
  void ReleaseBuffer(const Buffer& buffer, BufRentType rent_type);
  // Takes back all memory of the rent type; with `del` it is freed too.
  void ReleaseAllBuffer(BufRentType rent_type, bool del);

  // The buffer that the tensor's shape, type and content type call for.
  MemInfo DescribeBuffer(const Tensor& tensor) const;
  // RENT_SLICE takes the memory `offset` bytes into `slice_parent`.
  VexaStatus AllocateBufferForTensor(Tensor* tensor, BufRentType rent_type,
                                     const Buffer* slice_parent = nullptr, index_t offset = 0);
  static void SetBufferToTensor(Buffer buffer, Tensor* tensor);
  // A RENT_SHARE tensor goes on pointing at the memory; any other is left without.
  void ReleaseTensorBuffer(Tensor* tensor, BufRentType rent_type);

  // Intermediate (RENT_SHARE) memory. The engines on a runtime take turns with the same blocks, so
  // these are freed only when all have released them.

  void OnIntermediateBufferCreated(EngineId engine);
  void OnIntermediateBufferStable(EngineId engine);  // the engine has run with them
  void ReleaseIntermediateBuffer(EngineId engine);
  void OnEngineDestroyed(EngineId engine) { inter_mem_state_map_.erase(engine); }
  bool IsIntermediateBufferLive(EngineId engine) const;
  // False if tensors may have moved since the last run: kernels must set their arguments again.
  bool IsIntermediateBufferStable(const OpContext* context) const;

 private:
  enum class InterMemState { CREATED, STABLE, RELEASED };

  // As `DescribeBuffer`, but in the given memory: a slice lies in its parent's, whatever its own.
  MemInfo DescribeBuffer(const Tensor& tensor, MemoryType mem_type) const;
  // Points the tensor at its bytes inside the parent, which must hold them, in the parent's memory.
  void GiveSlice(Tensor* tensor, const Buffer* parent, index_t offset) const;

  std::shared_ptr<utils::ThreadPool> thread_pool_;
  std::unordered_map<EngineId, InterMemState> inter_mem_state_map_;
  bool inter_mem_state_tracked_ = false;  // from the first release on
};

}  // namespace vexa
