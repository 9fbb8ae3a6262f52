/*
 * Reorders a buffer between NHWC and NCHW, using one program with a kernel for each direction.
 */
#include "vexa/ops/opencl/buffer/transpose.h"

#include <algorithm>

namespace vexa::ops::opencl::buffer {

VexaStatus TransposeKernel::Compute(OpContext* context, const Tensor* input,
                                    const Permutation& dims, Tensor* output) {
  VEXA_REQUIRE(dims == kNhwcToNchw || dims == kNchwToNhwc,
               "Only suppport NHWC to NCHW or NCHW to NHWC");
  const Shape& in = input->shape();
  const Shape output_shape = TransposeShape(in, dims);
  VEXA_RETURN_IF_ERROR(output->Resize(output_shape));

  const char* name = dims == kNhwcToNchw ? "nhwc_to_nchw" : "nchw_to_nhwc";
  VEXA_RETURN_IF_ERROR(
      kernel_.Build(context, "transpose", name, BuildOptions(input->dtype(), output->dtype())));
  // Both directions walk the input, four elements of its last dimension to an item. That dimension
  // is the channels for NHWC and the width for NCHW. An input of 1 x 10 x 7 x 6 gives a grid of 2,
  // 7, 10.
  Launch launch = {.gws = {RoundUpDiv4(in[3]), in[2], in[0] * in[1]},
                   .tuning_key = Concat(name, output_shape[0], output_shape[1], output_shape[2],
                                        output_shape[3]),
                   .output_buffer = output};
  // Capping each local size at the grid's keeps a group from being larger than the grid: 2, 7, 10
  // gives 2, 4, 4.
  for (const index_t items : launch.gws) launch.lws.push_back(std::min<index_t>(items, 4));
  return kernel_.Run(context, launch, input, in[1], in[3], output);
}

}  // namespace vexa::ops::opencl::buffer
