// Convolutions of any window as plain loops on the calling thread.
#include "vexa/ops/delegator/conv_2d.h"

#include "vexa/ops/common/index_range.h"

namespace vexa::ops::ref {
namespace {

using delegator::Conv2dComputeRecord;

// Adds one input plane, filtered by one kernel, to an output plane. Each tap visits only the
// outputs for which it misses the padding.
void AddFilteredPlane(const Conv2dComputeRecord& record, const WindowArgs& window, const float* in,
                      const float* weights, float* out) {
  const HeightWidth in_size = record.input.size(), out_size = record.output.size();
  const HeightWidth strides = window.strides;
  for (index_t ky = 0; ky < record.filter.height; ++ky) {
    const index_t top = ky * window.dilations.height - record.corner().height;
    const IndexRange rows = IndicesInside(top, strides.height, out_size.height, in_size.height);
    for (index_t kx = 0; kx < record.filter.width; ++kx) {
      const index_t left = kx * window.dilations.width - record.corner().width;
      const IndexRange cols = IndicesInside(left, strides.width, out_size.width, in_size.width);
      const float weight = *weights++;
      for (index_t y = rows.begin; y < rows.end; ++y) {
        const float* in_row = in + (top + y * strides.height) * in_size.width;
        float* out_row = out + y * out_size.width;
        for (index_t x = cols.begin; x < cols.end; ++x) {
          out_row[x] += in_row[left + x * strides.width] * weight;
        }
      }
    }
  }
}

class Conv2d : public delegator::Conv2d {
 public:
  using delegator::Conv2d::Conv2d;

 private:
  void DoCompute(OpContext*, const Conv2dComputeRecord& record) override {
    for (index_t entry = 0; entry < record.output.batch; ++entry) {
      for (index_t oc = 0; oc < record.output.channels; ++oc) {
        float* out = record.output.plane(entry, oc);
        std::fill_n(out, record.output.image_size(), 0.0f);
        for (index_t ic = 0; ic < record.input.channels; ++ic) {
          AddFilteredPlane(record, window_, record.input.plane(entry, ic),
                           record.filter.plane(oc, ic), out);
        }
      }
    }
  }
};

class DepthwiseConv2d : public delegator::DepthwiseConv2d {
 public:
  using delegator::DepthwiseConv2d::DepthwiseConv2d;

 private:
  void DoCompute(OpContext*, const Conv2dComputeRecord& record) override {
    for (index_t plane = 0; plane < record.output.plane_count(); ++plane) {
      const auto [in, weights, out] = OperandsOf(record, plane);
      std::fill_n(out, record.output.image_size(), 0.0f);
      AddFilteredPlane(record, window_, in, weights, out);
    }
  }
};

}  // namespace

void RegisterConv2dDelegator(OpDelegatorRegistry* registry) {
  registry->Register<Conv2d, delegator::Conv2dParam>({Conv2d::kName, ImplType::REF});
}

void RegisterDepthwiseConv2dDelegator(OpDelegatorRegistry* registry) {
  registry->Register<DepthwiseConv2d, delegator::Conv2dParam>(
      {DepthwiseConv2d::kName, ImplType::REF});
}

}  // namespace vexa::ops::ref
