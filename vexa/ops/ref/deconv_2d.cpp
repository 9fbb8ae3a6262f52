// Transposed convolutions as plain loops on the calling thread.
#include "vexa/ops/delegator/deconv_2d.h"

namespace vexa::ops::ref {
namespace {

// Supplies only the order of the work; the arithmetic is in the inherited ScatterPlane.
class Deconv2d : public delegator::Deconv2d {
 public:
  using delegator::Deconv2d::Deconv2d;

 private:
  void DoCompute(OpContext*, const delegator::Deconv2dComputeRecord& record) override {
    // Each pair of slice and output channel is handled once: 3 slices with 4 channels make 12
    // calls.
    for (index_t slice = 0; slice < record.slice_count(); ++slice) {
      for (index_t oc = 0; oc < record.out_channels_g(); ++oc) ScatterPlane(record, slice, oc);
    }
  }
};

}  // namespace

void RegisterDeconv2dDelegator(OpDelegatorRegistry* registry) {
  Deconv2d::Register<Deconv2d>(registry, {Deconv2d::kName, ImplType::REF});
}

// The same class serves the depthwise name; only the key differs.
void RegisterDepthwiseDeconv2dDelegator(OpDelegatorRegistry* registry) {
  Deconv2d::Register<Deconv2d>(registry, {Deconv2d::kDepthwiseName, ImplType::REF});
}

}  // namespace vexa::ops::ref
