/*
 * Fits a convolution to a kernel that computes whole tiles: DoCompute rounds the output up,
 * derives the input size this needs, swaps in scratch planes where a size differs, and crops the
 * result after ComputeTiles.
 */
#include "vexa/ops/arm/conv_2d_base.h"

#include <algorithm>

namespace vexa::ops::arm {

void Conv2dBase::DoCompute(OpContext* context, const Conv2dComputeRecord& record) {
  const auto& [input, filter, output, padding, filter_is_weight, epilogue] = record;
  const HeightWidth tile = OutputTile(record);
  const HeightWidth out_size = {RoundUp(output.height, tile.height),
                                RoundUp(output.width, tile.width)};
  const auto padded_input = [&](index_t HeightWidth::*axis) {
    // The input that the rounded output reads: width 5 in tiles of 4 becomes 8, which at stride 2
    // with an undilated kernel of 3 needs 7 * 2 + 3 = 17.
    const index_t needed = (out_size.*axis - 1) * window_.strides.*axis +
                           WindowExtent(record.filter.size().*axis, window_.dilations.*axis);
    return std::max(record.input.size().*axis + record.padding.*axis, needed);
  };
  const HeightWidth in_size = {padded_input(&HeightWidth::height),
                               padded_input(&HeightWidth::width)};

  // The padding is empty because any border becomes part of the copied input.
  Conv2dComputeRecord padded = {input, filter, output, {}, filter_is_weight, epilogue};
  if (in_size != input.size()) {
    const Planes<float> copy = ScratchPlanes(context, input.batch, input.channels, in_size);
    PadInput(input, record.corner(), copy);
    padded.input = copy;
  }
  if (out_size != output.size()) {
    padded.output = ScratchPlanes(context, output.batch, output.channels, out_size);
  }
  ComputeTiles(context, padded, tile);
  UnpadOutput(padded.output, {}, output);
}

}  // namespace vexa::ops::arm
