/*
 * Adds one bias value per channel to a float tensor whose channels are on axis 1 or on the last
 * axis. Compute checks the shapes, cuts the tensor into rows and leaves the iteration to the
 * virtual ForEachRow. Each row writes a range of its own, so the order of the rows does not
 * matter.
 */
#include "vexa/ops/delegator/bias_add.h"

#include <algorithm>
#include <functional>

#include "vexa/ops/common/conv_pool_2d_util.h"

namespace vexa::ops::delegator {

void RequireBiasSuits(const Tensor* input, const Tensor* bias, bool is_nchw) {
  const index_t batch = input->dim(0);
  const index_t channels = is_nchw ? input->dim(1) : input->shape().back();
  const bool per_entry = bias->dim_size() == 2;
  if (per_entry) VEXA_REQUIRE(input->dim_size() >= 2 && batch == bias->shape()[0]);
  // For batch 2 and 3 channels the bias holds 3 values, or 6 if it is 2-D.
  VEXA_REQUIRE(bias->size() == (per_entry ? batch : 1) * channels, "The bias ", bias->shape(),
               " does not suit the input ", input->shape());
}

VexaStatus BiasAdd::Compute(OpContext* context, const Tensor* input, const Tensor* bias,
                            Tensor* output, bool is_nchw) {
  if (bias == nullptr) return input == output ? VEXA_SUCCESS : output->Copy(*input);
  if (input != output) VEXA_RETURN_IF_ERROR(output->ResizeLike(input));
  // An empty input must leave before its extents become divisors below.
  if (input->size() == 0) return VEXA_SUCCESS;

  RequireBiasSuits(input, bias, is_nchw);
  const index_t batch = input->dim(0);
  const index_t channels = is_nchw ? input->dim(1) : input->shape().back();
  const bool per_entry = bias->dim_size() == 2;

  // A row is a plane with one bias value, or a position with one value per channel.
  const index_t length = is_nchw ? ImageSize(input->shape(), DataFormat::NCHW).area() : channels;
  // NCHW {2, 3, 4, 5} gives 6 rows of 20 values; channels last, {2, 4, 5, 3} gives 40 rows of 3.
  const index_t rows = input->size() / length;
  const float* in = input->data<float>();
  const float* values = bias->data<float>();
  float* out = output->mutable_data<float>();
  ForEachRow(context, rows, [&](index_t row) {
    const float* first = in + row * length;
    if (is_nchw) {
      AddPlaneBias(*bias, row, first, out + row * length, length);
    } else {
      // Dividing first finds the batch entry: with 40 rows, batch 2 and 3 channels, row 25 belongs
      // to entry 1 and reads from value 3.
      const float* entry_values = values + (per_entry ? row / (rows / batch) * channels : 0);
      std::transform(first, first + length, entry_values, out + row * length, std::plus());
    }
  });
  return VEXA_SUCCESS;
}

}  // namespace vexa::ops::delegator
