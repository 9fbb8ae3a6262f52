/*
 * Combines an image element by element with a second tensor or a scalar, in one launch whose
 * variant is set by build options. The larger operand goes first and gives the output its shape,
 * and the smaller one's shape selects the macro for reading it. Supports and Compute both rest on
 * InputTypeOf, so a new broadcast form has to be added there.
 */
#include "vexa/ops/opencl/image/eltwise.h"

namespace vexa::ops::opencl::image {
namespace {

// How the smaller operand is read: the program's macro for it, or empty for pixel by pixel.
using InputType = std::string_view;

// Rank counts before size, so a vector of 8 is smaller than a (1, 1, 1, 4) image. Equal shapes
// give false, which leaves the first input in front.
bool IsSmaller(const Shape& a, const Shape& b) {
  return std::pair(a.size(), ElementCount(a)) < std::pair(b.size(), ElementCount(b));
}

// The first form that fits wins: with batch 1, a (1, 1, 1, C) operand is a plain vector, not a
// batch vector. No value means that the shapes do not combine, unlike the empty macro of equal
// shapes.
std::optional<InputType> InputTypeOf(const Shape& big, const Shape& small) {
  if (big.size() != 4) return std::nullopt;
  const auto [batch, height, width, channels] = Nhwc(big);
  if (small == big) return "";
  if (small == Shape{channels} || small == Shape{1, 1, 1, channels}) return "INPUT_VECTOR";
  if (small == Shape{batch, 1, 1, channels}) return "INPUT_BATCH_VECTOR";
  if (small == Shape{batch, height, width, 1}) return "INPUT_TENSOR_BC_CHAN";
  return std::nullopt;
}

InputType RequireInputType(const Shape& big, const Shape& small) {
  if (const std::optional<InputType> type = InputTypeOf(big, small)) return *type;
  VEXA_REQUIRE(big.size() == 4 && (small.size() == 4 || small.size() == 1),
               "Inputs of Eltwise op must be same shape or fulfill broadcast logic");
  // True if every extent but the last is 1, as for 5 values against 8 channels: a vector of the
  // wrong length.
  if (ElementCount(small) == small.back()) {
    VEXA_REFUSE("Inputs not match the broadcast logic, ", big, " vs ", small);
  }
  VEXA_REFUSE(
      "Element-Wise op only support broadcast on channel dimension:Tensor-BatchVector(4D-[N,1,1,C])"
      " and Tensor-Tensor(4D-[N,H,W,1]). but got ",
      big, " vs ", small);
}

}  // namespace

EltwiseKernel::EltwiseKernel(EltwiseArgs args) : args_(std::move(args)) {
  const EltwiseType type = args_.type;
  // The range test relies on the order of the enumerators, from SUM to NOT_EQUAL.
  if (type < EltwiseType::SUM || type == EltwiseType::NONE || type > EltwiseType::NOT_EQUAL) {
    VEXA_REFUSE("Eltwise op not support type ", type);
  }
}

bool EltwiseKernel::Supports(const Shape& shape0, const Shape& shape1) {
  // Both orders are tried because Compute swaps its inputs when the second is larger.
  return InputTypeOf(shape0, shape1) || InputTypeOf(shape1, shape0);
}

VexaStatus EltwiseKernel::Compute(OpContext* context, const Tensor* input0, const Tensor* input1,
                                  Tensor* output) {
  const bool swapped = input1 != nullptr && IsSmaller(input0->shape(), input1->shape());
  const Tensor* big = swapped ? input1 : input0;
  const Tensor* small = swapped ? input0 : input1;
  const InputType input_type =
      small != nullptr ? RequireInputType(big->shape(), small->shape()) : "INPUT_SCALAR";
  const Shape& output_shape = big->shape();
  const Nhwc out(output_shape);
  VEXA_RETURN_IF_ERROR(output->Resize(output_shape));

  const bool has_coeff = args_.coeff.size() >= 2;
  // Swapped tensors and a scalar index of 0 each reverse the operands, so SWAPPED is defined when
  // exactly one of them holds. With a scalar operand nothing was swapped, and the index alone
  // decides.
  VEXA_RETURN_IF_ERROR(
      kernel_.Build(context, "eltwise", "eltwise",
                    BuildOptions(DT_FLOAT)
                        .Define("ELTWISE_TYPE", static_cast<index_t>(args_.type))
                        .DefineIf(!input_type.empty(), input_type)
                        .DefineIf(swapped != (args_.scalar_input_index == 0), "SWAPPED")
                        .DefineIf(out.channels % 4 != 0, "NOT_DIVISIBLE_FOUR")
                        .DefineIf(has_coeff, "COEFF_SUM")));
  // The image or the number takes the same argument position, so this choice must agree with
  // INPUT_SCALAR above.
  const KernelArgs second = small ? KernelArgs::Of(small) : KernelArgs::Of(args_.scalar_input);
  const KernelArgs coeff =
      has_coeff ? KernelArgs::Of(args_.coeff[0], args_.coeff[1]) : KernelArgs();
  return kernel_.Run(
      context, {.gws = out.pixel_grid(), .tuning_key = ShapeKey("eltwise_opencl_kernel", out)}, big,
      second, out.height, out.width, out.channels, coeff, output);
}

}  // namespace vexa::ops::opencl::image
