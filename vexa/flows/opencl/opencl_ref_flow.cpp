/*
 * Adds to the CPU flow what a graph on the GPU needs. Loading and building the net are inherited;
 * runs and warm-ups end by waiting for the command queue and storing the compiled programs. A
 * caller's tensor in host memory takes the inherited path, while one in a GPU buffer is wrapped as
 * a tensor without copying and converted on the GPU to or from the net's own tensor. The two
 * directions share the same wrapping and conversion.
 */
#include "vexa/flows/opencl/opencl_ref_flow.h"

#include "vexa/runtimes/opencl/core/opencl_executor.h"
#include "vexa/runtimes/opencl/opencl_runtime.h"
#include "vexa/runtimes/opencl/transform/buffer_transformer.h"

namespace vexa {

OpenclRefFlow::OpenclRefFlow(const FlowContext& context) : CpuRefFlow(context) {
  VEXA_VLOG(3) << "OpenclRefFlow::OpenclRefFlow";
}

VexaStatus OpenclRefFlow::FakeWarmup() {
  // Goes straight to the net, since `RunNet` would do a real run.
  VEXA_RETURN_IF_ERROR(net_->Run(nullptr, true));
  return FinishAndStoreCache();
}

VexaStatus OpenclRefFlow::RunNet(RunMetadata* run_metadata) {
  VEXA_RETURN_IF_ERROR(CpuRefFlow::RunNet(run_metadata));
  return FinishAndStoreCache();
}

VexaStatus OpenclRefFlow::TransposeInputByDims(const VexaTensor& vexa_tensor, Tensor* input_tensor,
                                               const Permutation& dst_dims) {
  if (vexa_tensor.memory_type() == CPU_BUFFER) {
    return CpuRefFlow::TransposeInputByDims(vexa_tensor, input_tensor, dst_dims);
  }
  return Convert(WrapUserGpuTensor(vexa_tensor, input_tensor->dtype(), "input").get(),
                 input_tensor);
}

VexaStatus OpenclRefFlow::TransposeOutputByDims(const Tensor& output_tensor,
                                                VexaTensor* vexa_tensor,
                                                const Permutation& dst_dims) {
  if (vexa_tensor->memory_type() == CPU_BUFFER) {
    return CpuRefFlow::TransposeOutputByDims(output_tensor, vexa_tensor, dst_dims);
  }
  VEXA_REQUIRE(dst_dims.empty(), "Only support NHWC for GPU output.");
  const auto wrapped = WrapUserGpuTensor(*vexa_tensor, output_tensor.dtype(), "output");
  VEXA_RETURN_IF_ERROR(Convert(&output_tensor, wrapped.get()));
  // The conversion has queued work of its own after the net's run, so the queue must be drained
  // again before the caller reads the buffer.
  return FinishAndStoreCache();
}

std::unique_ptr<Tensor> OpenclRefFlow::WrapUserGpuTensor(const VexaTensor& vexa_tensor,
                                                         DataType net_type,
                                                         const char* role) const {
  VEXA_REQUIRE(vexa_tensor.memory_type() == GPU_BUFFER,
               "A caller's GPU tensor is a buffer, not an image.");
  VEXA_REQUIRE(net_type == DT_FLOAT || net_type == DT_HALF);
  VEXA_REQUIRE(vexa_tensor.data_format() == DataFormat::NHWC, "Only support NHWC for GPU ", role,
               ".");

  // The view has the caller's element type, which may differ from `net_type`: a float buffer can
  // feed a half net.
  const auto dtype = static_cast<DataType>(vexa_tensor.data_type());
  auto tensor = std::make_unique<Tensor>(main_runtime_, dtype, GPU_BUFFER, vexa_tensor.shape());
  // This pointer is borrowed, so `vexa_tensor` must keep the buffer alive while the view is in
  // use.
  cl::Memory* memory = vexa_tensor.data<cl::Memory>().get();
  size_t bytes = 0;
  memory->getInfo(CL_MEM_SIZE, &bytes);
  // A larger buffer is accepted and used from its start. A float tensor of 1x2x2x3 needs 12 * 4 =
  // 48 bytes.
  VEXA_REQUIRE(bytes >= static_cast<size_t>(tensor->raw_size()), "The GPU ", role,
               " is too small.");
  Runtime::SetBufferToTensor(Buffer::Slice(main_runtime_->DescribeBuffer(*tensor), memory, 0),
                             tensor.get());
  return tensor;
}

VexaStatus OpenclRefFlow::Convert(const Tensor* from, Tensor* to) {
  OpContext context(ws_.get(), main_runtime_);
  // The two memory types select the direction, so the same code goes from the caller's buffer to
  // the net's memory and back.
  OpenCLBufferTransformer transformer(from->memory_type(), to->memory_type());
  return transformer.Transform(&context, from, IN_OUT_CHANNEL, 0, to);
}

VexaStatus OpenclRefFlow::FinishAndStoreCache() {
  OpenclExecutor* executor = OpenclRuntime::Get(main_runtime_)->GetOpenclExecutor();
  // Blocks until all queued work is done. If that fails, the error is returned and no programs are
  // stored.
  VEXA_RETURN_IF_ERROR(StatusOf(executor->command_queue().finish()));
  executor->StoreCompiledPrograms();
  return VEXA_SUCCESS;
}

}  // namespace vexa
