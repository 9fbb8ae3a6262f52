// Convolutions of any window as plain loops on the calling thread.
#include "vexa/ops/delegator/conv_2d.h"

#include "vexa/ops/common/filtered_plane.h"

namespace vexa::ops::ref {
namespace {

using delegator::Conv2dComputeRecord;
using ops::AddFilteredPlane;

// Every output channel sums over all input channels, each pair having its own filter plane.
class Conv2d : public delegator::Conv2d {
 public:
  using delegator::Conv2d::Conv2d;

 private:
  void DoCompute(OpContext*, const Conv2dComputeRecord& record) override {
    for (index_t entry = 0; entry < record.output.batch; ++entry) {
      for (index_t oc = 0; oc < record.output.channels; ++oc) {
        float* out = record.output.plane(entry, oc);
        // AddFilteredPlane adds to what is there, so the plane is cleared once per output channel,
        // before the loop over input channels. Clearing inside that loop would keep only the last
        // channel's share.
        std::fill_n(out, record.output.image_size(), 0.0f);
        for (index_t ic = 0; ic < record.input.channels; ++ic) {
          AddFilteredPlane(record, window_, record.input.plane(entry, ic),
                           record.filter.plane(oc, ic), out);
        }
      }
    }
  }
};

// Each output plane is computed from one input plane, so there is no sum over channels.
class DepthwiseConv2d : public delegator::DepthwiseConv2d {
 public:
  using delegator::DepthwiseConv2d::DepthwiseConv2d;

 private:
  void DoCompute(OpContext*, const Conv2dComputeRecord& record) override {
    for (index_t plane = 0; plane < record.output.plane_count(); ++plane) {
      // One running plane index replaces the batch and channel loops, and OperandsOf finds the
      // input and the weights that belong to it.
      const auto [in, weights, out] = OperandsOf(record, plane);
      std::fill_n(out, record.output.image_size(), 0.0f);
      AddFilteredPlane(record, window_, in, weights, out);
    }
  }
};

}  // namespace

// The key joins the name from the base class with REF, which tells this implementation from others
// of the same name.
void RegisterConv2dDelegator(OpDelegatorRegistry* registry) {
  registry->Register<Conv2d, delegator::Conv2dParam>({Conv2d::kName, ImplType::REF});
}

void RegisterDepthwiseConv2dDelegator(OpDelegatorRegistry* registry) {
  registry->Register<DepthwiseConv2d, delegator::Conv2dParam>(
      {DepthwiseConv2d::kName, ImplType::REF});
}

}  // namespace vexa::ops::ref
