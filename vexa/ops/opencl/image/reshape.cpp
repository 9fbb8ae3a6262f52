/*
 * Reshapes an image by copying it to a buffer, relabelling the shape there and copying it back.
 * For NCHW order the elements are transposed before the relabelling and back after it, each time
 * only if the shape on that side has four dimensions.
 */
#include "vexa/ops/opencl/image/reshape.h"

namespace vexa::ops::opencl::image {
namespace {

std::unique_ptr<Tensor> NewBuffer(OpContext* context, const Shape& shape) {
  return NewScratchTensor(context, DT_FLOAT, GPU_BUFFER, shape);
}

std::unique_ptr<Tensor> Transposed(OpContext* context, buffer::TransposeKernel& kernel,
                                   const Tensor& input, const Permutation& dims) {
  std::unique_ptr<Tensor> output = NewBuffer(context, TransposeShape(input.shape(), dims));
  // The tensor takes the place of a returned status, so a failure is thrown.
  VEXA_THROW_IF_ERROR(kernel.Compute(context, &input, dims, output.get()));
  return output;
}

}  // namespace

VexaStatus ReshapeKernel::Compute(OpContext* context, const Tensor* input, const Shape& out_shape,
                                  Tensor* output) {
  std::unique_ptr<Tensor> elements = NewBuffer(context, input->shape());
  VEXA_RETURN_IF_ERROR(im2b_.Compute(context, input, IN_OUT_CHANNEL, 0, elements.get()));

  // A matrix is the same in both orders.
  if (in_nchw_order_ && input->dim_size() == 4) {
    elements = Transposed(context, transpose_to_nchw_, *elements, kNhwcToNchw);
  }
  if (in_nchw_order_ && out_shape.size() == 4) {
    // For an output of (1, 2, 3, 4) the buffer is labelled (1, 4, 2, 3), which the transposition
    // turns back into (1, 2, 3, 4).
    elements->SetShape(TransposeShape(out_shape, kNhwcToNchw));
    elements = Transposed(context, transpose_to_nhwc_, *elements, kNchwToNhwc);
  }
  elements->SetShape(out_shape);
  return b2im_.Compute(context, elements.get(), IN_OUT_CHANNEL, 0, output);
}

}  // namespace vexa::ops::opencl::image
