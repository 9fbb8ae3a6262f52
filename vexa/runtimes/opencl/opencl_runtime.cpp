/*
 * Owns the OpenCL executor and the two memory pools, and answers the questions about memory and
 * types that depend on OpenCL. Init must come first: it creates the executor, checks the device,
 * and then builds the allocators and the managers on top of them. The derived runtime chooses the
 * concrete executor and allocators through NewExecutor and NewAllocators. Later requests are
 * routed by memory type, images to one manager and buffers to the other.
 */
#include "vexa/runtimes/opencl/opencl_runtime.h"

#include "vexa/core/memory/general_memory_manager.h"
#include "vexa/core/ops/op_context.h"
#include "vexa/core/proto/net_def_helper.h"
#include "vexa/runtimes/opencl/core/opencl_executor.h"
#include "vexa/runtimes/opencl/core/opencl_util.h"
#include "vexa/runtimes/opencl/opencl_image_manager.h"

namespace vexa {

OpenclRuntime::OpenclRuntime(const RuntimeContext& context) : Runtime(context) {}

// The memory goes before the executor, and the queue's last commands may still use it.
OpenclRuntime::~OpenclRuntime() {
  if (opencl_executor_ != nullptr && opencl_executor_->command_queue()() != nullptr) {
    opencl_executor_->command_queue().finish();
  }
}

OpenclRuntime* OpenclRuntime::Get(Runtime* runtime) {
  VEXA_REQUIRE(runtime->GetRuntimeType() == RuntimeType::RT_OPENCL);
  return static_cast<OpenclRuntime*>(runtime);
}

OpenclRuntime* OpenclRuntime::Get(const OpContext* context) { return Get(context->runtime()); }

// May be called again: the executor and the pools are kept, and just the memory type for the
// operators changes.
VexaStatus OpenclRuntime::Init(const EngineSettings& settings, MemoryType mem_type) {
  VEXA_RETURN_IF_ERROR(CreateOpenclExecutorAndInit(settings));
  if (!opencl_executor_->IsOpenclAvailable()) {
    VEXA_LOG(WARNING) << "The device does not support OpenCL";
    return VEXA_OUT_OF_RESOURCES;
  }
  mem_type_ = mem_type;
  // The image manager is set last, so its presence means that the allocators and the buffer
  // manager exist too. Both managers hold raw pointers into allocators_, which therefore has to be
  // filled before them.
  if (image_manager_ == nullptr) {
    allocators_ = NewAllocators();
    buffer_manager_ = std::make_unique<GeneralMemoryManager>(allocators_.buffer.get());
    image_manager_ = std::make_unique<OpenclImageManager>(allocators_.image.get());
  }
  return VEXA_SUCCESS;
}

VexaStatus OpenclRuntime::CreateOpenclExecutorAndInit(const EngineSettings& settings) {
  if (opencl_executor_ != nullptr) return VEXA_SUCCESS;
  opencl_executor_ = NewExecutor();
  VEXA_RETURN_IF_ERROR(opencl_executor_->Init(settings.opencl_context, settings.gpu_priority_hint,
                                              settings.gpu_perf_hint));
  return VEXA_SUCCESS;
}

// Passes on the context of this run's settings before the base class prepares the run. The
// executor must exist by then.
VexaStatus OpenclRuntime::BeforeRun(const EngineSettings& settings) {
  opencl_executor_->SetOpenclContext(settings.opencl_context);
  return Runtime::BeforeRun(settings);
}

std::unique_ptr<Buffer> OpenclRuntime::MakeSliceBuffer(const NetDef& net_def,
                                                       const unsigned char* model_data,
                                                       index_t model_data_size) {
  // Quantized weights in a model that computes in floating point have to be converted first, so
  // the model's raw bytes can't serve as their memory. Null also results if the blob reaches the
  // device's limit for one allocation, equality included, or if the allocation fails.
  const bool needs_dequantizing = HasQuantizedTensor(net_def) && !IsQuantizedModel(net_def);
  if (needs_dequantizing ||
      static_cast<uint64_t>(model_data_size) >= opencl_executor_->GetDeviceMaxMemAllocSize()) {
    return nullptr;
  }
  Tensor blob(this, DT_UINT8, GPU_BUFFER, {model_data_size});
  if (!AllocateBufferForTensor(&blob, RENT_PRIVATE).ok()) return nullptr;
  blob.CopyBytes(model_data, model_data_size);
  return std::make_unique<Buffer>(*blob.buffer());
}

DataType OpenclRuntime::GetComputeDataType(const NetDef& net_def, const ConstTensor& tensor) const {
  // A quantized weight of an otherwise unquantized net computes in the net's precision: DT_FLOAT
  // if the net is DT_FLOAT, and DT_HALF for any other net type. Everything else keeps its own
  // type.
  if (IsQuantizedModel(net_def) || !tensor.quantized()) return tensor.data_type();
  return net_def.data_type() == DT_FLOAT ? DT_FLOAT : DT_HALF;
}

MemoryManager* OpenclRuntime::GetMemoryManagerByMemType(MemoryType mem_type) {
  VEXA_CHECK(mem_type == GPU_IMAGE || mem_type == GPU_BUFFER,
             "OpenclRuntime::GetMemoryManagerByMemType", "find an invalid mem type:", mem_type);
  return mem_type == GPU_IMAGE ? image_manager_.get() : buffer_manager_.get();
}

Shape OpenclRuntime::ComputeBufDimFromTensorShape(MemoryType mem_type, const Shape& shape,
                                                  BufferContentType content_type,
                                                  uint32_t content_param) const {
  if (mem_type == GPU_IMAGE)
    return OpenclUtil::CalcImage2DShape(shape, content_type, content_param);
  VEXA_REQUIRE(mem_type == GPU_BUFFER, "invalid tensor mem_type: ", mem_type);
  return Runtime::ComputeBufDimFromTensorShape(mem_type, shape, content_type, content_param);
}

bool OpenclRuntime::CanReuseBuffer(const Buffer& buffer, const Shape& shape,
                                   BufferContentType content_type, uint32_t content_param) {
  if (buffer.mem_type == GPU_BUFFER) {
    return Runtime::CanReuseBuffer(buffer, shape, content_type, content_param);
  }
  VEXA_CHECK(buffer.mem_type == GPU_IMAGE);
  const Shape required = OpenclUtil::CalcImage2DShape(shape, content_type, content_param);
  // The pool may have handed out a larger image than was asked for, so the real size counts and
  // not the buffer's dims. Both axes must fit: a real image of 128 x 64 can take 100 x 64 but not
  // 64 x 128, although the latter has just as many pixels.
  const Shape real = image_manager_->GetMemoryRealSize(buffer.memory());
  return required[0] <= real[0] && required[1] <= real[1];
}

}  // namespace vexa
