// The operators against the test vectors of ONNX: every case of one node whose operator has an
// adapter must pass, unless it is listed here.
#include <fnmatch.h>

#include <set>

#include "tests/vexa/onnx/onnx_adapters.h"

namespace vexa::test {
namespace {

// Cases that are skipped for one shared reason. The patterns are shell globs that must match the
// whole rest of the name, so "gemm_alpha" leaves out that case alone and "Conv?d_groups*" takes
// any one character before the d.
struct LeftOut {
  const char* reason;
  Names patterns;  // for the case's name after "test_"
};

// The first match in this order gets the credit. A pattern whose cases are all caught by earlier
// ones counts as unused and fails the test, so keep the patterns from covering each other
// completely.
const LeftOut kLeftOut[] = {
    {"The engine has no such element type.",
     {"*_uint8", "*_uint16", "*_uint32", "*_uint64", "*_int8*", "*_int16", "cast*BFLOAT16*",
      "cast*STRING*", "constantofshape_int_*", "identity_opt", "identity_sequence"}},
    {"Doubles are read as floats, and these lie beyond their range.", {"operator_add_*"}},
    {"Windows have two axes.", {"*pool_3d_*", "*Pool3d*", "Conv3d*", "convtranspose_3d"}},
    {"An odd padding has its extra row at the end.", {"*pool_2d_same_lower"}},
    {"A window is strided or dilated, never both.", {"Conv2d_dilated", "MaxPool*_dilation"}},
    {"Padding never counts in an average.", {"*_count_include_pad"}},
    {"Pooling gives no indices.", {"maxpool_with_argmax_*"}},
    {"A convolution has one group, or one per channel.", {"Conv?d_groups*"}},
    {"A transposed convolution has no dilation, and is cropped evenly and never extended.",
     {"convtranspose_dilations", "convtranspose_*_shape", "convtranspose_pad",
      "convtranspose_with_kernel", "ConvTranspose2d*", "operator_convtranspose"}},
    {"A product is not scaled, and its bias is one row.",
     {"gemm_all_attributes", "gemm_alpha", "gemm_beta", "gemm_default_matrix_bias",
      "gemm_default_scalar_bias", "gemm_default_single_elem_vector_bias"}},
    {"The engine does not train.", {"batchnorm_*_training_mode"}},
    {"Eltwise takes exactly two operands.", {"m[ai][xn]_example", "m[ai][xn]_one_input"}},
    {"PRELU has one slope per channel.", {"prelu_*"}},
    {"Among equals the first is the smallest.", {"argmin_*keepdims_example_select_last_index"}},
    {"Indices are not negative.", {"gather_negative_indices", "onehot_negative_indices"}},
    {"No axes mean all axes. The last case has none, despite its name.",
     {"reduce_sum_empty_axes_input_noop_*", "reduce_sum_negative_axes_keepdims_random"}},
    {"An extent of 0 copies the input's.", {"reshape_allowzero_reordered"}},
    {"Shape gives all extents.", {"shape_start_*", "shape_end_*"}},
    {"An empty slice is refused.", {"slice_start_out_of_bounds"}},
    {"Padding does not repeat the edge.", {"ReplicationPad2d"}},
    {"Transpose takes up to four axes, and must move some of them.",
     {"operator_permute2", "transpose_all_permutations_0"}},
    {"Interpolation follows the ratio of the sizes, not the factor that was rounded to give them.",
     {"resize_downsample_scales_cubic*", "resize_downsample_scales_linear*"}},
    {"The nearest sample is chosen by other rules, which differ on ties.",
     {"resize_*_sizes_nearest", "resize_*_sizes_nearest_floor_*",
      "resize_*_sizes_nearest_round_prefer_ceil_*", "resize_*_sizes_nearest_ceil_*"}},
    {"Resizing does not crop.", {"resize_tf_crop_and_resize"}},
};

// The pattern that leaves the case out; null if it runs.
const std::string* LeftOutBy(const std::string& name) {
  // The result points into the static table, so it stays valid for the whole run.
  for (const LeftOut& group : kLeftOut) {
    for (const std::string& pattern : group.patterns) {
      if (fnmatch(("*/test_" + pattern).c_str(), name.c_str(), 0) == 0) return &pattern;
    }
  }
  return nullptr;
}

// Takes its own copy of the case, since the adapter may reshape the tensors. Adapting must come
// first: the expected outputs are read from the case afterwards, in the shapes that the adapter
// left.
testing::AssertionResult Passes(OnnxCase test, const OnnxAdapter& adapt) {
  const EngineCall call = adapt(test);
  const OpResult result = TryOp(
      call.type, call.inputs, call.args,
      {.output_count = static_cast<int>(test.outputs.size()), .output_types = call.output_types});
  // Must precede the comparison, which relies on the outputs of a successful run.
  if (!result.status.ok()) return testing::AssertionFailure() << result.status.information();
  for (size_t i = 0; i < test.outputs.size(); ++i) {
    testing::AssertionResult near = Near(result.outputs[i], test.outputs[i], call.tolerance);
    if (!near) return near << " in output " << i << " of " << call.type;
  }
  return testing::AssertionSuccess();
}

TEST(OnnxVectors, PassWhereTheSemanticsAreTheSame) {
  auto cases = ListOnnxCases();
  std::set<std::string> used_patterns;
  for (const auto& [op_type, adapt] : OnnxAdapters()) {
    int cases_run = 0;
    // An operator without cases gets an empty list here, and the count below then reports it.
    for (const std::string& name : cases[op_type]) {
      // Decided by name alone, before the case's tensors are read, so a skipped case may hold data
      // that the reader cannot decode.
      if (const std::string* pattern = LeftOutBy(name)) {
        used_patterns.insert(*pattern);
        continue;
      }
      // A failure is recorded and the loop goes on, so one run shows every failing case. Failed
      // cases count as run too.
      EXPECT_TRUE(Passes(ReadOnnxCase(name), adapt)) << name;
      ++cases_run;
    }
    // Catches an adapter that tests nothing, because its operator has no case or all of them are
    // left out.
    EXPECT_GT(cases_run, 0) << op_type;
  }
  // Keeps the table from going stale. Only operators with an adapter are looked up above, so a
  // pattern that matches nothing but other operators' cases fails here as well.
  for (const auto& [reason, patterns] : kLeftOut) {
    for (const std::string& pattern : patterns) {
      EXPECT_TRUE(used_patterns.contains(pattern)) << pattern << " matches no case: " << reason;
    }
  }
}

}  // namespace
}  // namespace vexa::test
