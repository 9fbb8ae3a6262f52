// Depthwise convolutions of any window, such as the dilated ones, a plane per task: each plane is
// small and its taps few, so the loops of the definition serve.
#include <algorithm>

#include "vexa/ops/common/filtered_plane.h"

namespace vexa::ops::arm {
namespace {

class DepthwiseConv2dGeneral : public delegator::DepthwiseConv2d {
 public:
  using DepthwiseConv2d::DepthwiseConv2d;

 private:
  bool EndsPlanes() const override { return true; }

  void DoCompute(OpContext* context, const delegator::Conv2dComputeRecord& record) override {
    context->thread_pool()->ParallelFor(record.output.plane_count(), [&](index_t plane) {
      const auto [in, weights, out] = OperandsOf(record, plane);
      std::fill_n(out, record.output.image_size(), 0.0f);
      AddFilteredPlane(record, window_, in, weights, out);
      record.End(plane, out, record.output.image_size());
    });
  }
};

}  // namespace

void RegisterDepthwiseConv2dGeneralDelegator(OpDelegatorRegistry* registry) {
  registry->Register<DepthwiseConv2dGeneral, delegator::Conv2dParam>(
      {DepthwiseConv2dGeneral::kName});
}

}  // namespace vexa::ops::arm
