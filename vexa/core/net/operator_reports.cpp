/*
 * Turns an operator that has just run into a record for the statistics and into text lines for
 * calibration. `DescribeOperatorRun` joins the operator's name, type, output shapes and timing
 * with the arguments that `ArgsOf` picks by operator type. `DescribeTensorRange` maps an output
 * and reports either its minimum and maximum or one histogram for each range in the operator's
 * definition.
 */
#include "vexa/core/net/operator_reports.h"

#include <algorithm>
#include <limits>

#include "platform/arm_arithmetic.h"

namespace vexa {
namespace {

ConvPoolArgs WindowArgs(const Operation& op, Shape kernels) {
  // A padding of -1 means that the operator has no such argument.
  return {op.GetRepeatedArgs<int>("strides"), op.GetOptionalArg("padding", -1),
          op.GetRepeatedArgs<int>("padding_values"), op.GetRepeatedArgs<int>("dilations"),
          std::move(kernels)};
}

ConvPoolArgs ArgsOf(const Operation& op) {
  const std::string& type = op.debug_def().type();
  if (type == "Conv2D" || type == "Deconv2D" || type == "DepthwiseConv2d" ||
      type == "DepthwiseDeconv2d") {
    // A convolution's kernel shape is that of its second input, while pooling carries it as an
    // argument.
    return WindowArgs(op, op.Input(1)->shape());
  }
  if (type == "Pooling") return WindowArgs(op, op.GetRepeatedArgs<index_t>("kernels"));

  ConvPoolArgs args;
  if (type == "FullyConnected") args.kernels = op.Input(1)->shape();
  if (type == "MatMul") {
    args.kernels = op.Input(0)->shape();
    if (op.GetOptionalArg("transpose_a", false) && args.kernels.size() >= 2) {
      // Shows the left matrix as it is multiplied: {2, 3, 4} becomes {2, 4, 3}.
      std::reverse(args.kernels.end() - 2, args.kernels.end());
    }
  }
  return args;
}

std::string RangeText(std::span<const float> values) {
  float min = std::numeric_limits<float>::max();
  // The lowest float is `-max()`, since `min()` is the smallest positive normal one and would be
  // wrong for a tensor of negative values.
  float max = -min;
  for (const float value : values) {
    min = std::min(min, value);
    max = std::max(max, value);
  }
  return MakeString(min, ",", max);
}

std::string HistogramText(std::span<const float> values, float min, float max) {
  constexpr int kBins = 2048;
  std::vector<int> counts(kBins);
  const float width = (max - min) / kBins;
  for (const float value : values) {
    // A value equal to `max` gives index 2048, one past the end, and the clamp counts it in the
    // last bin, 2047.
    ++counts[std::clamp(platform::arm_cast<int>((value - min) / width), 0, kBins - 1)];
  }
  return MakeString(min, ",", max, "@@", counts);
}

}  // namespace

OperatorStats DescribeOperatorRun(const Operation& op, const CallStats& stats) {
  OperatorStats result = {op.debug_def().name(), op.debug_def().type(), {}, ArgsOf(op), stats};
  for (const Tensor* output : op.Outputs()) result.output_shape.push_back(output->shape());
  return result;
}

std::vector<std::string> DescribeTensorRange(const Tensor& output, const OperatorDef& def) {
  VEXA_REQUIRE(!def.quantize_info().empty() || OpDataType(def) == DT_FLOAT,
               "On quantize_stata mode, must use float32 model");
  // Device memory has a host address only while it is mapped, so the guard comes before `data` and
  // must live until the texts are built.
  const Tensor::MappingGuard guard(&output);
  const std::span values(output.data<float>(), output.size());
  const std::string heading = "Tensor range @@" + output.name() + "@@";
  if (def.quantize_info().empty()) return {heading + RangeText(values)};

  std::vector<std::string> lines;
  for (const QuantizeActivationInfo& info : def.quantize_info()) {
    lines.push_back(heading + HistogramText(values, info.float_field_3(), info.float_field_4()));
  }
  return lines;
}

}  // namespace vexa
