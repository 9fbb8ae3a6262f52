// Transposed convolutions on the thread pool, each task with output planes of its own. The plain,
// the grouped and the depthwise kind are one kernel: they differ only in their number of groups.
#include "vexa/ops/delegator/deconv_2d.h"

#include "vexa/ops/arm/vectors.h"
#include "vexa/ops/delegator/conv_2d.h"

namespace vexa::ops::arm {
namespace {

using delegator::Deconv2d;
using delegator::Deconv2dComputeRecord;

class Deconv2dGeneral : public Deconv2d {
 public:
  using Deconv2d::Deconv2d;

 private:
  void DoCompute(OpContext* context, const Deconv2dComputeRecord& record) override {
    context->thread_pool()->ParallelFor(
        record.slice_count(), record.out_channels_g(),
        [&](index_t slice, index_t oc) { ScatterPlane(record, slice, oc); });
  }
};

// A square kernel with stride 1 or 2, four input values at a time.
template <int kSize, int kStride>
class Deconv2dKxK : public Deconv2d {
 public:
  using Deconv2d::Deconv2d;

 private:
  // The output columns that a vector step touches. With stride 2 it goes through them in pairs.
  static constexpr index_t kStepWidth = (kLanes - 1) * kStride + RoundUp(kSize, kStride);

  void DoCompute(OpContext* context, const Deconv2dComputeRecord& record) override {
    constexpr HeightWidth kKernel = {kSize, kSize}, kStrides = {kStride, kStride};
    VEXA_REQUIRE(record.filter.size() == kKernel && record.strides == kStrides, "The kernel for ",
                 delegator::KernelTag(kKernel, kStrides), " got a filter of ", record.filter.height,
                 "x", record.filter.width, " at strides ", record.strides.height, "x",
                 record.strides.width);
    const auto compute_plane = [&](index_t slice, index_t oc) {
      for (index_t ic = 0; ic < record.in_channels_g(); ++ic) {
        AddPlane(record.Input(slice, ic), record.input.size(), record.Weights(slice, oc, ic),
                 record.Output(slice, oc), record.output.width);
      }
    };
    context->thread_pool()->ParallelFor(record.slice_count(), record.out_channels_g(),
                                        compute_plane);
  }

  static void AddPlane(const float* in, HeightWidth in_size, const float* weights, float* out,
                       index_t out_width) {
    float32x4_t broadcast[kSize * kSize];
    VEXA_UNROLL
    for (int tap = 0; tap < kSize * kSize; ++tap) broadcast[tap] = vdupq_n_f32(weights[tap]);

    for (index_t y = 0; y < in_size.height; ++y) {
      const float* in_row = in + y * in_size.width;
      float* out_row = out + y * kStride * out_width;
      index_t x = 0;
      for (; x + kLanes <= in_size.width && x * kStride + kStepWidth <= out_width; x += kLanes) {
        const float32x4_t values = vld1q_f32(in_row + x);
        VEXA_UNROLL
        for (int ky = 0; ky < kSize; ++ky) {
          AddToRow(values, broadcast + ky * kSize, out_row + ky * out_width + x * kStride);
        }
      }
      for (; x < in_size.width; ++x) {
        for (int tap = 0; tap < kSize * kSize; ++tap) {
          out_row[tap / kSize * out_width + x * kStride + tap % kSize] += in_row[x] * weights[tap];
        }
      }
    }
  }

  // Adds four input values, times one row of the kernel, to one row of the output.
  [[gnu::always_inline]] static void AddToRow(float32x4_t values, const float32x4_t* weights,
                                              float* out) {
    VEXA_UNROLL
    for (int kx = 0; kx < kSize; kx += kStride) {
      if constexpr (kStride == 1) {
        vst1q_f32(out + kx, MultiplyAdd(vld1q_f32(out + kx), values, weights[kx]));
      } else {
        const float32x4_t low = vld1q_f32(out + kx), high = vld1q_f32(out + kx + kLanes);
        const float32x4_t even = MultiplyAdd(vuzp1q_f32(low, high), values, weights[kx]);
        float32x4_t odd = vuzp2q_f32(low, high);
        if (kx + 1 < kSize) odd = MultiplyAdd(odd, values, weights[kx + 1]);
        vst1q_f32(out + kx, vzip1q_f32(even, odd));
        vst1q_f32(out + kx + kLanes, vzip2q_f32(even, odd));
      }
    }
  }
};

// Registers the kernel of one size with both strides.
template <int kSize>
void RegisterSize(OpDelegatorRegistry* registry, const char* name) {
  const auto key = [&](index_t stride) -> DelegatorInfo {
    return {name, ImplType::NEON, delegator::KernelTag({kSize, kSize}, {stride, stride})};
  };
  Deconv2d::Register<Deconv2dKxK<kSize, 1>>(registry, key(1));
  Deconv2d::Register<Deconv2dKxK<kSize, 2>>(registry, key(2));
}

}  // namespace

void RegisterDeconv2dDelegator(OpDelegatorRegistry* registry) {
  for (const char* name : {Deconv2d::kName, Deconv2d::kDepthwiseName, Deconv2d::kGroupName}) {
    Deconv2d::Register<Deconv2dGeneral>(registry, {name});
    RegisterSize<3>(registry, name);
    RegisterSize<4>(registry, name);
  }
  RegisterSize<2>(registry, Deconv2d::kName);
}

}  // namespace vexa::ops::arm
