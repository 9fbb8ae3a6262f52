/*
 * Maps and unmaps buffers by cache synchronization on the shared block behind them, whose host
 * address `blocks_` supplies. Between the two calls the buffer's data pointer marks it as mapped,
 * and its offset must stay the same.
 */
#include "vexa/runtimes/opencl/ion/opencl_ion_runtime.h"

namespace vexa {

OpenclIonRuntime::OpenclIonRuntime(const RuntimeContext& runtime_context, const char* name)
    : OpenclRuntime(runtime_context),
      blocks_(std::make_shared<IonBlocks>(runtime_context.rpcmem)),
      name_(name) {
  VEXA_CHECK(runtime_context.context_type == RuntimeContextType::RCT_ION);
}

VexaStatus OpenclIonRuntime::MapBuffer(Buffer* buffer, bool wait) {
  VEXA_LATENCY_LOGGER(1, name_, " Map OpenCL buffer");
  void* mapped_ptr = blocks_->GetMappedPtr(buffer->memory());
  VEXA_CHECK(mapped_ptr != nullptr, "Try to map unallocated Buffer!");
  // Kernels still in the queue could write after the caches are synchronized, and the CPU would
  // then read stale bytes.
  if (wait) VEXA_RETURN_IF_ERROR(StatusOf(GetOpenclExecutor()->command_queue().finish()));
  if (const int ret = blocks_->rpcmem().SyncCacheStart(mapped_ptr); ret != 0) {
    VEXA_LOG(ERROR) << "Ion map failed, ret = " << ret;
    return VEXA_RUNTIME_ERROR;
  }
  buffer->SetData(static_cast<std::byte*>(mapped_ptr) + buffer->offset());
  return VEXA_SUCCESS;
}

VexaStatus OpenclIonRuntime::UnMapBuffer(Buffer* buffer) {
  VEXA_LATENCY_LOGGER(1, name_, " Unmap OpenCL buffer/Image");
  if (buffer->data() == nullptr) return VEXA_SUCCESS;
  // Synchronization takes the start of the block, so the offset added by `MapBuffer` comes off
  // again: data at 0x1100 with offset 0x100 gives 0x1000.
  const int ret = blocks_->rpcmem().SyncCacheEnd(buffer->data<std::byte>() - buffer->offset());
  buffer->SetData(nullptr);
  if (ret == 0) return VEXA_SUCCESS;
  VEXA_LOG(ERROR) << "Ion unmap failed, ret = " << ret;
  return VEXA_RUNTIME_ERROR;
}

}  // namespace vexa
