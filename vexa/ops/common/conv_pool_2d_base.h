// The arguments of the window operators, which their CPU and GPU classes share.
#pragma once

#include "vexa/core/ops/operator.h"
#include "vexa/ops/common/conv_pool_2d_util.h"

namespace vexa::ops {

inline WindowArgs ReadWindowArgs(const OperatorDef& def) {
  const ProtoArgHelper args(def);
  return {.strides = ToHeightWidth(args.GetRepeatedArgs<int>("strides"), "strides"),
          .dilations = ToHeightWidth(args.GetRepeatedArgs<int>("dilations", {1, 1}), "dilations"),
          .padding_type = ProtoArgHelper::GetOptionalArg(def, "padding", SAME),
          .paddings = ToPaddings(args.GetRepeatedArgs<int>("padding_values"))};
}

class ConvPool2dOpBase : public Operation {
 public:
  explicit ConvPool2dOpBase(OpConstructContext* context)
      : Operation(context), window_(ReadWindowArgs(debug_def())) {}

 protected:
  const WindowArgs window_;
};

enum class PoolingType : int32_t { AVG = 1, MAX = 2 };

class PoolingOpBase : public ConvPool2dOpBase {
 public:
  explicit PoolingOpBase(OpConstructContext* context)
      : ConvPool2dOpBase(context),
        kernel_size_(ToHeightWidth(GetRepeatedArgs<int>("kernels"), "kernels")),
        pooling_type_(GetOptionalArg("pooling_type", PoolingType::AVG)),
        round_type_(GetOptionalArg("round_mode", CEIL)) {
    VEXA_REQUIRE(pooling_type_ == PoolingType::AVG || pooling_type_ == PoolingType::MAX,
                 "Unknown pooling type: ", static_cast<int32_t>(pooling_type_));
  }

 protected:
  WindowGeometry Geometry(const Tensor& input, DataFormat format) const {
    const index_t channels = input.dim(format == DataFormat::NCHW ? 1 : 3);
    return CalcWindowGeometry(input.shape(), format,
                              {channels, channels, kernel_size_.height, kernel_size_.width},
                              window_, round_type_);
  }

  const HeightWidth kernel_size_;
  const PoolingType pooling_type_;
  const RoundType round_type_;
};

class Deconv2dOpBase : public Operation {
 public:
  // "Deconv2D" has one group. "DepthwiseDeconv2d" has several, and always crops by its paddings.
  enum class Kind { kPlain, kGrouped };

  static constexpr int kFilter = 1;

  Deconv2dOpBase(OpConstructContext* context, Kind kind)
      : Operation(context),
        args_{
            .strides = ToHeightWidth(GetRepeatedArgs<int>("strides"), "strides"),
            .framework =
                kind == Kind::kPlain ? GetOptionalArg("framework_type", TENSORFLOW) : CAFFE,
            .padding_type = GetOptionalArg("padding", SAME),
            .paddings = ToPaddings(GetRepeatedArgs<int>("padding_values")).value_or(HeightWidth{}),
            .group = kind == Kind::kPlain ? 1 : GetOptionalArg("group", 1)} {}

 protected:
  // After the data and the filter, a TENSORFLOW model gives the output shape, and then the bias.
  size_t BiasIndex() const { return args_.framework == TENSORFLOW ? 3 : 2; }

  // The input that holds that output shape; null if there is none.
  const Tensor* RequestedShapeInput() const {
    return args_.framework == TENSORFLOW ? OptionalInput(2) : nullptr;
  }

  // The NHWC shape in that input; empty if there is none.
  Shape RequestedShape() const {
    const Tensor* output_shape = RequestedShapeInput();
    if (output_shape == nullptr) return {};
    VEXA_REQUIRE(output_shape->size() == 4, "output shape should be 4-dims");
    const Tensor::MappingGuard mapping(output_shape);  // a GPU graph's constants are on the device
    return ToShape(std::span(output_shape->data<int32_t>(), 4));
  }

  const DeconvArgs args_;
};

}  // namespace vexa::ops
