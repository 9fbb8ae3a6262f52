// The operators that write shapes into tensors, and that make a tensor from one.
#include "vexa/core/registry/ops_registry.h"
#include "vexa/ops/common/axes.h"
#include "vexa/ops/common/conv_pool_2d_util.h"

namespace vexa::ops {
namespace {

// The shape of a scalar is written as the scalar 0.
VexaStatus WriteShape(const Shape& shape, Tensor* output) {
  VEXA_RETURN_IF_ERROR(output->Resize(shape.empty() ? Shape{} : Shape{std::ssize(shape)}));
  const Tensor::MappingGuard guard(output);
  int32_t* extents = output->mutable_data<int32_t>();
  extents[0] = 0;
  std::ranges::copy(shape, extents);
  return VEXA_SUCCESS;
}

// Whether the tensor is an image that the engine has transposed from the model's NHWC.
bool IsTransposedImage(const Tensor& tensor, bool has_data_format) {
  return has_data_format && tensor.data_format() == DataFormat::NCHW && tensor.dim_size() == 4;
}

// The input's shape as the model knows it.
class ShapeOp : public Operation {
 public:
  explicit ShapeOp(OpConstructContext* context)
      : Operation(context), has_data_format_(HasDataFormat(*this)) {}

  VexaStatus Run(OpContext*) override {
    const Shape& shape = Input(0)->shape();
    const bool transposed = IsTransposedImage(*Input(0), has_data_format_);
    return WriteShape(transposed ? TransposeShape(shape, kNchwToNhwc) : shape, Output(0));
  }

 private:
  const bool has_data_format_;
};

// The shape that a convolution would give the input, in the input's own format.
class InferConv2dShapeOp : public Operation {
 public:
  explicit InferConv2dShapeOp(OpConstructContext* context)
      : Operation(context),
        has_data_format_(HasDataFormat(*this)),
        kernels_(ToShape(GetRepeatedArgs<int>("kernels"))),
        window_{.strides = ToHeightWidth(GetRepeatedArgs<int>("strides", {1, 1}), "strides"),
                .padding_type = GetOptionalArg("padding", SAME),
                .paddings = ToPaddings(GetRepeatedArgs<int>("padding_values"))} {
    VEXA_REQUIRE(kernels_.size() == 4, "kernels must be the shape of an OIHW filter");
  }

  VexaStatus Run(OpContext*) override {
    const Tensor* input = Input(0);
    VEXA_REQUIRE(input->dim_size() == 4);
    const bool is_nchw = IsTransposedImage(*input, has_data_format_);
    VEXA_REQUIRE(input->dim(is_nchw ? 1 : 3) == kernels_[1],
                 "different number of input channels between input and kernel");
    const DataFormat format = is_nchw ? DataFormat::NCHW : DataFormat::NHWC;
    return WriteShape(CalcWindowGeometry(input->shape(), format, kernels_, window_).output_shape,
                      Output(0));
  }

 private:
  const bool has_data_format_;
  const Shape kernels_;
  const WindowArgs window_;
};

// A tensor of the shape in input 0, filled with the value in input 1.
class FillOp : public Operation {
 public:
  using Operation::Operation;

  VexaStatus Run(OpContext*) override {
    VEXA_REQUIRE(Input(0)->dim_size() == 1, "Shape must be 1-D");
    const Shape output_shape = ToShape(IntsOf(*Input(0)));
    for (const index_t extent : output_shape) {
      VEXA_REQUIRE(extent > 0, "Shape must be non-negative: ", extent);
    }
    const Tensor* value = Input(1);
    VEXA_REQUIRE(value->size() > 0, "There is no value to fill with.");
    Tensor* output = Output(0);
    VEXA_RETURN_IF_ERROR(output->Resize(output_shape));
    std::fill_n(output->mutable_data<float>(), output->size(), *value->data<float>());
    return VEXA_SUCCESS;
  }
};

}  // namespace

void RegisterShape(OpRegistry* registry) { registry->Register<ShapeOp>("Shape"); }

void RegisterInferConv2dShape(OpRegistry* registry) {
  registry->Register<InferConv2dShapeOp>("InferConv2dShape");
  registry->Register<InferConv2dShapeOp>("InferConv2dShape", RT_CPU, DT_INT32);
  registry->Register<InferConv2dShapeOp>("InferConv2dShape", RT_OPENCL);
}

void RegisterFill(OpRegistry* registry) { registry->Register<FillOp>("Fill"); }

}  // namespace vexa::ops
