// "ResizeBilinear" and "ResizeNearestNeighbor". Both look up in a table where each output row and
// column lies in the source.
#include <algorithm>
#include <cmath>

#include "platform/arm_arithmetic.h"
#include "vexa/ops/common/op_conditions.h"
#include "vexa/ops/common/planes.h"
#include "vexa/ops/common/resize_args.h"

namespace vexa::ops {
namespace {

// The sample at a coordinate that is a whole number, or the nearest that exists.
index_t ClampedIndex(float coordinate, index_t size) {
  return std::clamp<index_t>(platform::arm_cast<index_t>(coordinate), 0, size - 1);
}

template <typename Base>
class CpuResizeOp : public Base {
 public:
  using Base::Base;

  VexaStatus Run(OpContext* context) final {
    const Tensor* input = this->Input(0);
    Tensor* output = this->Output(0);
    const HeightWidth in = ImageSize(input->shape(), DataFormat::NCHW);
    const HeightWidth out = this->OutputImageSize(in);
    if (out == in) return output->Copy(*input);

    const Shape out_shape = {input->dim(0), input->dim(1), out.height, out.width};
    VEXA_RETURN_IF_ERROR(output->Resize(out_shape));
    if (output->size() == 0) return VEXA_SUCCESS;
    VEXA_REQUIRE(input->size() > 0, "The input is empty: ", input->shape());
    Resample(context, PlanesOf(*input), MutablePlanesOf(*output));
    return VEXA_SUCCESS;
  }

 private:
  virtual void Resample(OpContext* context, Planes<const float> input,
                        Planes<float> output) const = 0;
};

class ResizeBilinearOp : public CpuResizeOp<ResizeOpBase> {
 public:
  using CpuResizeOp::CpuResizeOp;

 private:
  struct LinearTap {
    index_t lower, upper;
    float frac;  // the weight of `upper`

    float Sample(const float* row) const { return row[lower] + frac * (row[upper] - row[lower]); }
  };

  std::span<const LinearTap> BuildLinearTaps(OpContext* context, index_t in_size,
                                             index_t out_size) const {
    const float scale = ResizeScale(in_size, out_size, align_corners_);
    const bool half_pixel =
        coordinate_transformation_mode_ == CoordinateMode::HALF_PIXEL ||
        (coordinate_transformation_mode_ == CoordinateMode::PYTORCH_HALF_PIXEL && out_size > 1);
    const std::span<LinearTap> taps = context->Scratch<LinearTap>(out_size);
    for (index_t i = 0; i < out_size; ++i) {
      const float x = half_pixel ? (i + 0.5f) * scale - 0.5f : i * scale;
      taps[i] = {ClampedIndex(std::floor(x), in_size), ClampedIndex(std::ceil(x), in_size),
                 x - std::floor(x)};
    }
    return taps;
  }

  void Resample(OpContext* context, Planes<const float> input,
                Planes<float> output) const override {
    const auto ys = BuildLinearTaps(context, input.height, output.height);
    const auto xs = BuildLinearTaps(context, input.width, output.width);
    context->thread_pool()->ParallelFor(input.plane_count(), [&](index_t plane) {
      float* out = output.plane(plane);
      for (const LinearTap y : ys) {
        const float* top = input.plane(plane) + y.lower * input.width;
        const float* bottom = input.plane(plane) + y.upper * input.width;
        for (const LinearTap& x : xs) {
          const float above = x.Sample(top);
          *out++ = above + y.frac * (x.Sample(bottom) - above);
        }
      }
    });
  }
};

class ResizeNearestNeighborOp : public CpuResizeOp<ResizeNearestOpBase> {
 public:
  using CpuResizeOp::CpuResizeOp;

 private:
  float Rounded(float x) const {
    if (align_corners_) return std::round(x);
    const bool down = nearest_mode_ == NearestMode::FLOOR || x == std::trunc(x) + 0.5f;
    return down ? std::floor(x) : std::round(x);
  }

  std::span<const index_t> SourceIndices(OpContext* context, index_t in_size, index_t out_size,
                                         float given_scale) const {
    const float scale =
        given_scale > 0 ? 1 / given_scale : ResizeScale(in_size, out_size, align_corners_);
    const float offset = coordinate_transformation_mode_ == CoordinateMode::HALF_PIXEL ? 0.5f : 0;
    const std::span<index_t> indices = context->Scratch<index_t>(out_size);
    for (index_t i = 0; i < out_size; ++i) {
      indices[i] = ClampedIndex(Rounded(scale * (i + offset)), in_size);
    }
    return indices;
  }

  void Resample(OpContext* context, Planes<const float> input,
                Planes<float> output) const override {
    const auto ys = SourceIndices(context, input.height, output.height, height_scale_);
    const auto xs = SourceIndices(context, input.width, output.width, width_scale_);
    context->thread_pool()->ParallelFor(input.plane_count(), [&](index_t plane) {
      float* out = output.plane(plane);
      for (const index_t y : ys) {
        const float* row = input.plane(plane) + y * input.width;
        for (const index_t x : xs) *out++ = row[x];
      }
    });
  }
};

}  // namespace

void RegisterResizeBilinear(OpRegistry* registry) {
  registry->Register<ResizeBilinearOp>("ResizeBilinear");
  registry->Register(OpConditionBuilder("ResizeBilinear")
                         .SetInputMemoryTypeSetter([](OpConditionContext* context) {
                           SetOpenclInputToCpuBuffer(context, 1, DT_INT32);
                         }));
}

void RegisterResizeNearestNeighbor(OpRegistry* registry) {
  registry->Register<ResizeNearestNeighborOp>("ResizeNearestNeighbor");
}

}  // namespace vexa::ops
