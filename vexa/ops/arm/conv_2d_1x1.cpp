// A 1x1 convolution is a matrix product: the filter times the planes of the input, one a row.
#include "vexa/ops/arm/conv_2d_base.h"
#include "vexa/ops/arm/gemm.h"

namespace vexa::ops::arm {
namespace {

class Conv2dK1x1 : public Conv2dBase {
 public:
  using Conv2dBase::Conv2dBase;

 private:
  HeightWidth OutputTile(const Conv2dComputeRecord&) const override { return {1, 1}; }

  void ComputeTiles(OpContext* context, const Conv2dComputeRecord& padded, HeightWidth) override {
    RequireWindow(padded, {1, 1}, {1, 1});
    gemm_.Multiply(context, padded.filter.data, padded.input.data,
                   {.batch = padded.input.batch,
                    .rows = padded.output.channels,
                    .cols = padded.output.image_size(),
                    .depth = padded.input.channels,
                    .lhs_batched = false},
                   padded.output.data);
  }

  Gemm gemm_;
};

}  // namespace

void RegisterConv2dK1x1Delegator(OpDelegatorRegistry* registry) {
  registry->Register<Conv2dK1x1, Conv2dParam>({Conv2dK1x1::kName, ImplType::NEON, "K1x1"});
}

}  // namespace vexa::ops::arm
