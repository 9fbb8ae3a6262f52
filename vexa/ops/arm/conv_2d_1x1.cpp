// A 1x1 convolution is a matrix product: the filter times the planes of the input, one a row.
#include "vexa/ops/arm/conv_2d_base.h"
#include "vexa/ops/arm/gemm.h"

namespace vexa::ops::arm {
namespace {

class Conv2dK1x1 : public Conv2dBase {
 public:
  using Conv2dBase::Conv2dBase;

 private:
  bool EndsPlanes() const override { return true; }

  HeightWidth OutputTile(const Conv2dComputeRecord&) const override { return {1, 1}; }

  // The rows of each product are the output planes of one batch entry.
  void ComputeTiles(OpContext* context, const Conv2dComputeRecord& padded, HeightWidth) override {
    RequireWindow(padded, {1, 1}, {1, 1});
    const delegator::GemmShape shape = {.batch = padded.input.batch,
                                        .rows = padded.output.channels,
                                        .cols = padded.output.image_size(),
                                        .depth = padded.input.channels,
                                        .lhs_batched = false};
    const auto end_rows = [&](index_t entry, index_t row, float* values, index_t count) {
      padded.End(entry * shape.rows + row, values, count);
    };
    const Gemm::RowEpilogue end = end_rows;
    const Gemm::RowEpilogue* ends = padded.epilogue != nullptr ? &end : nullptr;
    if (padded.filter_is_weight) {
      gemm_.MultiplyWeight(context, padded.filter.data, padded.input.data, shape,
                           padded.output.data, ends);
    } else {
      gemm_.Multiply(context, padded.filter.data, padded.input.data, shape, padded.output.data,
                     ends);
    }
  }

  Gemm gemm_;
};

}  // namespace

void RegisterConv2dK1x1Delegator(OpDelegatorRegistry* registry) {
  registry->Register<Conv2dK1x1, Conv2dParam>({Conv2dK1x1::kName, ImplType::NEON, "K1x1"});
}

}  // namespace vexa::ops::arm
