#include "vexa/core/registry/ops_registry.h"
#include "vexa/runtimes/opencl/transform/buffer_transformer.h"

namespace vexa::ops {
namespace {

// No model has this operator: the graph adapter puts one wherever a tensor changes its memory.
class BufferTransformOp : public Operation {
 public:
  explicit BufferTransformOp(OpConstructContext* context)
      : Operation(context),
        content_type_(GetOptionalArg("content_type", CONV2D_FILTER)),
        wino_blk_size_(GetOptionalArg("wino_block_size", 0)) {}

  VexaStatus Run(OpContext* context) override {
    // A warm-up skips the CPU's operators, so an output that they make in place has no memory yet.
    if (context->fake_warmup() && Input(0)->buffer()->memory() == nullptr) return VEXA_SUCCESS;
    if (!transformer_) transformer_.emplace(Input(0)->memory_type(), Output(0)->memory_type());
    return transformer_->Transform(context, Input(0), content_type_, wino_blk_size_, Output(0));
  }

 private:
  BufferContentType content_type_;
  int wino_blk_size_;
  std::optional<OpenCLBufferTransformer> transformer_;
};

}  // namespace

void RegisterBufferTransform(OpRegistry* registry) {
  registry->Register<BufferTransformOp>("BufferTransform", RT_OPENCL, DT_FLOAT);
  // Sizes and indices, between a model's input or output and an operator on the CPU.
  registry->Register<BufferTransformOp>("BufferTransform", RT_OPENCL, DT_INT32);
}

}  // namespace vexa::ops
