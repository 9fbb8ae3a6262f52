/*
 * Runs the steps that convolution kernels share and builds the tags by which a kernel is chosen.
 * `Compute` derives the output shape and the padding, sizes the output and hands the kernel's
 * `DoCompute` a record of plane views. Afterwards it ends the planes itself, unless the kernel
 * says that it does so.
 */
#include "vexa/ops/delegator/conv_2d.h"

namespace vexa::ops::delegator {

VexaStatus Conv2d::Compute(OpContext* context, const Tensor* input, const Tensor* filter,
                           Tensor* output, const PlaneEpilogue* epilogue) {
  const Shape& in_shape = input->shape();
  const Shape& filter_shape = filter->shape();
  auto [output_shape, padding] =
      CalcWindowGeometry(in_shape, DataFormat::NCHW, filter_shape, window_);
  VEXA_REQUIRE(in_shape[1] == filter_shape[1]);
  // The filter decides the channels through a virtual call: a [2, 8, 3, 3] filter gives 2 of them
  // in a plain convolution and 16 in a depthwise one.
  output_shape[1] = OutputChannels(*filter);
  VEXA_RETURN_IF_ERROR(output->Resize(output_shape));
  // Comes before the check of the input, so that an empty batch succeeds.
  if (output->size() == 0) return VEXA_SUCCESS;

  VEXA_REQUIRE(input->size() > 0, "The input is empty: ", in_shape);
  const Planes<float> planes = MutablePlanesOf(*output);
  DoCompute(context, {PlanesOf(*input), PlanesOf(*filter), planes, padding, filter->is_weight(),
                      EndsPlanes() ? epilogue : nullptr});
  // The opposite of the condition in the record above, so no value is ended twice.
  if (epilogue != nullptr && !EndsPlanes()) {
    context->thread_pool()->ParallelFor(planes.plane_count(), [&](index_t plane) {
      (*epilogue)(plane, planes.plane(plane), planes.image_size());
    });
  }
  return VEXA_SUCCESS;
}

void Conv2d::RequireWindow(const Conv2dComputeRecord& record, HeightWidth kernel,
                           HeightWidth strides) const {
  VEXA_REQUIRE(
      record.filter.size() == kernel && window_.strides == strides && !window_.is_dilated(),
      "The kernel for ", KernelTag(kernel, strides), " got a filter of ", record.filter.height, "x",
      record.filter.width, " at strides ", window_.strides.height, "x", window_.strides.width,
      " and dilations ", window_.dilations.height, "x", window_.dilations.width);
}

std::string KernelTag(HeightWidth kernel, HeightWidth strides, HeightWidth dilations) {
  if (dilations != HeightWidth{1, 1} || strides.height != strides.width) {
    return DelegatorInfo::kGeneral;
  }
  return MakeString("K", kernel.height, "x", kernel.width, "S", strides.height);
}

std::string Conv2dTag(const Shape& filter_shape, const WindowArgs& window) {
  constexpr index_t kMinWinogradChannels = 8;  // with fewer the transforms cost more than they save
  const std::string tag = KernelTag(KernelSize(filter_shape), window.strides, window.dilations);
  if (tag == "K1x1S1") return "K1x1";
  // The smaller channel count decides: a [16, 4, 3, 3] filter keeps "K3x3S1", and a [16, 8, 3, 3]
  // one gets Winograd.
  if (tag == "K3x3S1" && std::min(filter_shape[0], filter_shape[1]) >= kMinWinogradChannels) {
    return "K3x3Winograd";
  }
  return tag;
}

}  // namespace vexa::ops::delegator
