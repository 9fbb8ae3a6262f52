/*
 * Moves tensors between host memory, OpenCL buffers and images, changing their layout on the way
 * with a kernel chosen by the two memory types. Transform takes a direct copy where the layout and
 * type stay the same, and else goes through Upload or Download, which put a scratch buffer
 * wherever one side is host memory, since the kernels work on device memory. TransformFilter uses
 * this to give an operator a converted copy of its weight, which it keeps in the workspace under a
 * derived name for others to share.
 */
#include "vexa/runtimes/opencl/transform/buffer_transformer.h"

namespace vexa {
namespace {

// The output is looked at first, so an image output gets BufferToImage whatever the input is. Host
// memory counts as a buffer here, because its data passes through a staging buffer: an image bound
// for the host takes ImageToBuffer.
std::unique_ptr<BufferTransformKernel> NewKernel(MemoryType in_mem_type, MemoryType out_mem_type) {
  if (out_mem_type == GPU_IMAGE) return std::make_unique<BufferToImage>();
  if (in_mem_type == GPU_IMAGE) return std::make_unique<ImageToBuffer>();
  return std::make_unique<BufferTransform>();
}

// Whether the bytes only have to cross between the host and a buffer.
bool IsPlainCopy(const Tensor& input, BufferContentType type, const Tensor& output) {
  const auto either = [&](MemoryType memory) {
    return input.memory_type() == memory || output.memory_type() == memory;
  };
  // Two device buffers fail this test even with equal types, and go through the kernel.
  return type == IN_OUT_CHANNEL && input.dtype() == output.dtype() && either(CPU_BUFFER) &&
         !either(GPU_IMAGE);
}

// A Winograd filter stays in float. Its transform magnifies every rounding, so that a half would
// put errors of a tenth into the output, where float leaves no more than the output's own rounding.
DataType StoredType(const Tensor& weight, BufferContentType type) {
  return type == WINOGRAD_FILTER ? DT_FLOAT : weight.dtype();
}

}  // namespace

OpenCLBufferTransformer::OpenCLBufferTransformer(MemoryType in_mem_type, MemoryType out_mem_type)
    : kernel_(NewKernel(in_mem_type, out_mem_type)) {
  VEXA_REQUIRE(
      out_mem_type == CPU_BUFFER || out_mem_type == GPU_BUFFER || out_mem_type == GPU_IMAGE,
      "Unexpected error: ", out_mem_type);
}

VexaStatus OpenCLBufferTransformer::Transform(OpContext* context, const Tensor* input,
                                              BufferContentType type, int wino_blk_size,
                                              Tensor* output) {
  if (IsPlainCopy(*input, type, *output)) return output->Copy(*input);
  if (output->memory_type() == CPU_BUFFER)
    return Download(context, input, type, wino_blk_size, output);
  return Upload(context, input, type, wino_blk_size, output);
}

VexaStatus OpenCLBufferTransformer::Upload(OpContext* context, const Tensor* input,
                                           BufferContentType type, int wino_blk_size,
                                           Tensor* output) {
  if (input->memory_type() != CPU_BUFFER) {
    return kernel_->Compute(context, input, type, wino_blk_size, output);
  }
  // Staging has the input's type and shape so that the bytes can be copied unchanged. Any change
  // of type or layout is left to the kernel.
  const auto staging = NewScratchTensor(context, input->dtype(), GPU_BUFFER, input->shape());
  staging->CopyBytes(input->raw_data(), input->raw_size());
  return kernel_->Compute(context, staging.get(), type, wino_blk_size, output);
}

VexaStatus OpenCLBufferTransformer::Download(OpContext* context, const Tensor* input,
                                             BufferContentType type, int wino_blk_size,
                                             Tensor* output) {
  // Staging already has the output's type, so the last step is a mere copy. If the input is in
  // host memory as well, Upload adds a second scratch buffer for it.
  const auto staging = NewScratchTensor(context, output->dtype(), GPU_BUFFER, input->shape());
  VEXA_RETURN_IF_ERROR(Upload(context, input, type, wino_blk_size, staging.get()));
  return output->Copy(*staging);
}

VexaStatus TransformFilter(OpConstructContext* context, int input_idx,
                           BufferContentType buffer_type, MemoryType mem_type, int wino_blk_size) {
  OperatorDef& op_def = *context->operator_def();
  Workspace* workspace = context->workspace();
  VEXA_REQUIRE(input_idx < op_def.input_size(), op_def.name());
  Tensor* input = workspace->GetTensor(op_def.input(input_idx));
  VEXA_REQUIRE(input != nullptr && input->is_weight(), op_def.input(input_idx));

  // Only a second layout of the same weight needs a longer name.
  std::string name = input->name() + "_vexa_identity_transformed";
  // The first layout of a weight "w" takes the short name. A later request with the same memory
  // type, content type and block size finds it and shares it; if one of the three differs, all of
  // them are appended to the name.
  if (const Tensor* first = workspace->GetTensor(name);
      first != nullptr &&
      (first->memory_type() != mem_type || first->content_type() != buffer_type ||
       first->content_param() != static_cast<uint32_t>(wino_blk_size))) {
    name = Concat(name, mem_type, buffer_type, wino_blk_size);
  }

  if (!workspace->HasTensor(name)) {
    // A buffer gets the shape that its layout calls for. An image tensor keeps the weight's own
    // shape, as its pixel dimensions are worked out from shape and content type.
    const Shape room = mem_type == GPU_BUFFER
                           ? OpenclUtil::CalcBufferShape(input->shape(), buffer_type)
                           : input->shape();
    auto output = std::make_unique<Tensor>(context->runtime(), StoredType(*input, buffer_type),
                                           mem_type, room, true, name);
    // Has to come before the allocation, because the size of an image depends on the content type
    // and its parameter.
    output->SetContentType(buffer_type, wino_blk_size);
    VEXA_RETURN_IF_ERROR(context->runtime()->AllocateBufferForTensor(output.get(), RENT_PRIVATE));
    OpContext op_context(workspace, context->runtime());
    OpenCLBufferTransformer transformer(input->memory_type(), mem_type);
    VEXA_RETURN_IF_ERROR(
        transformer.Transform(&op_context, input, buffer_type, wino_blk_size, output.get()));
    // Added after the transform has succeeded, so that a failure leaves no unfilled tensor for a
    // later operator to find under this name.
    workspace->AddTensor(name, std::move(output));
  }
  // Reached just when the converted tensor is in the workspace. After an early return the operator
  // still names the original weight.
  op_def.set_input(input_idx, name);
  input->MarkUnused();
  return VEXA_SUCCESS;
}

}  // namespace vexa
