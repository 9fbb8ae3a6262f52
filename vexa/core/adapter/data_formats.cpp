/*
 * Decides which layout a runtime prefers and which axis permutation takes a tensor from one layout
 * to another. Activations need only the two fixed permutations between NHWC and NCHW. Filters
 * going to OIHW depend on the framework and operator type, so they are looked up in a table. An
 * empty permutation means that no transpose is needed, and unsupported combinations are refused.
 */
#include "vexa/core/adapter/data_formats.h"

#include <algorithm>
#include <string_view>

#include "vexa/core/proto/arg_helper.h"
#include "vexa/utils/check.h"

namespace vexa {
namespace {

// The only input position accepted as a filter.
constexpr int kFilterIndex = 1;

// How a filter that is computed at run time gets into OIHW order.
struct FilterTransposeRule {
  FrameworkType framework;  // ONNX stands for PYTORCH too
  std::string_view op_type;
  // Entry i names the source axis that becomes axis i. For a TENSORFLOW Conv2D filter in height,
  // width, input, output order, {3, 2, 0, 1} takes {3,3,16,32} to {32,16,3,3}.
  Permutation dims_from_nhwc;
  // Empty where the filter is in OIHW order already, as for ONNX Conv2D.
  Permutation dims_from_nchw;
};

const FilterTransposeRule& FindFilterRule(const OperatorDef& op_def, int input_idx) {
  static const FilterTransposeRule filter_transpose_ruler[] = {
      {TENSORFLOW, "Conv2D", {3, 2, 0, 1}, {1, 3, 0, 2}},
      {TENSORFLOW, "Deconv2D", {2, 3, 0, 1}, {3, 1, 0, 2}},
      {TENSORFLOW, "DepthwiseConv2d", {3, 2, 0, 1}, {1, 3, 0, 2}},
      {ONNX, "Conv2D", {0, 3, 1, 2}, {}},
      {ONNX, "Deconv2D", {3, 0, 1, 2}, {1, 0, 2, 3}},
      {ONNX, "DepthwiseConv2d", {3, 0, 1, 2}, {1, 0, 2, 3}},
      {ONNX, "DepthwiseDeconv2d", {3, 0, 1, 2}, {1, 0, 2, 3}},
  };

  // An operator that doesn't name its framework is treated as TENSORFLOW.
  FrameworkType framework = ProtoArgHelper::GetOptionalArg(op_def, "framework_type", TENSORFLOW);
  if (framework == PYTORCH) framework = ONNX;
  if (framework != TENSORFLOW && framework != ONNX) {
    VEXA_REFUSE("Only support transposing TENSORFLOW/ONNX/PYTORCH filter",
                " into OIHW format, but framework ", framework, " is got.");
  }
  if (framework == TENSORFLOW && op_def.type() == "DepthwiseDeconv2d") {
    VEXA_REFUSE("Tensorflow does not support DepthwiseDeconv2d.");
  }
  const auto rule = std::ranges::find_if(filter_transpose_ruler, [&](const auto& candidate) {
    return candidate.framework == framework && candidate.op_type == op_def.type();
  });
  // Refuses operator types without a row as well as inputs other than the filter, and must precede
  // the dereference of rule.
  VEXA_REQUIRE(rule != std::end(filter_transpose_ruler) && input_idx == kFilterIndex);
  return *rule;
}

}  // namespace

DataFormat GetDefaultDataFormat(RuntimeType runtime, bool is_quantized) {
  if (runtime == RT_OPENCL) return DataFormat::NHWC;
  // On the CPU, quantized models stay in NHWC and the others use NCHW.
  if (runtime == RT_CPU) return is_quantized ? DataFormat::NHWC : DataFormat::NCHW;
  VEXA_REFUSE("VEXA do not support the runtime ", runtime);
}

Permutation ActivationTransposeDims(DataFormat src, DataFormat dst) {
  if (src == DataFormat::NHWC && dst == DataFormat::NCHW) return kNhwcToNchw;
  if (src == DataFormat::NCHW && dst == DataFormat::NHWC) return kNchwToNhwc;
  // Empty also covers pairs this function doesn't handle, so GetTransposeDims goes on to the
  // filter rules when it sees it.
  return {};
}

Permutation GetTransposeDims(const OperatorDef& op_def, int input_idx, DataFormat src,
                             DataFormat dst) {
  // Runs first so that an empty result from the next step can only mean a pair that isn't an
  // activation's.
  if (src == DataFormat::NONE || dst == DataFormat::NONE || src == dst) return {};
  if (Permutation dims = ActivationTransposeDims(src, dst); !dims.empty()) return dims;
  if (dst == DataFormat::OIHW) {
    const FilterTransposeRule& rule = FindFilterRule(op_def, input_idx);
    if (src == DataFormat::NHWC) return rule.dims_from_nhwc;
    if (src == DataFormat::NCHW) return rule.dims_from_nchw;
  }
  VEXA_REFUSE("Encounter unsupported data format transpose from ", src, " to ", dst);
}

}  // namespace vexa
