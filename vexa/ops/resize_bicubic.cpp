#include "vexa/ops/common/axes.h"
#include "vexa/ops/common/bicubic_base.h"
#include "vexa/ops/common/op_conditions.h"
#include "vexa/ops/common/planes.h"

namespace vexa::ops {
namespace {

// The weighted sum of sample(index) over the taps.
template <typename Sample>
float Interpolate(const CubicTaps& taps, const Sample& sample) {
  const auto& [index, weight] = taps;
  return weight[0] * sample(index[0]) + weight[1] * sample(index[1]) +
         weight[2] * sample(index[2]) + weight[3] * sample(index[3]);
}

class ResizeBicubicOp : public ResizeBicubicOpBase {
 public:
  using ResizeBicubicOpBase::ResizeBicubicOpBase;

  VexaStatus Run(OpContext* context) override {
    RequireRank(*Input(0), 4, "input");
    const Planes<const float> in = PlanesOf(*Input(0));
    VEXA_REQUIRE(in.image_size() > 0, "An empty image cannot be resized.");
    const Shape out_shape =
        MakeImageShape(in.batch, in.channels, OutputImageSize(), DataFormat::NCHW);
    Tensor* output = Output(0);
    VEXA_RETURN_IF_ERROR(output->Resize(out_shape));
    const Planes<float> out = MutablePlanesOf(*output);
    if (out.size() == in.size()) {
      std::copy_n(in.data, output->size(), out.data);
      return VEXA_SUCCESS;
    }

    const std::span<const CubicTaps> rows = BuildTaps(context, in.height, out.height);
    const std::span<const CubicTaps> columns = BuildTaps(context, in.width, out.width);
    context->thread_pool()->ParallelFor(in.plane_count(), out.height, [&](index_t p, index_t y) {
      float* line = out.plane(p) + y * out.width;
      for (const CubicTaps& column : columns) {
        *line++ = Interpolate(rows[y], [&](index_t source_y) {
          const float* source = in.plane(p) + source_y * in.width;
          return Interpolate(column, [source](index_t x) { return source[x]; });
        });
      }
    });
    return VEXA_SUCCESS;
  }

 private:
  std::span<CubicTaps> BuildTaps(OpContext* context, index_t in_size, index_t out_size) const {
    const float scale = ResizeScale(in_size, out_size, align_corners_);
    const std::span<CubicTaps> taps = context->Scratch<CubicTaps>(out_size);
    for (index_t i = 0; i < out_size; ++i) {
      taps[i] = BuildCubicTaps(coordinate_transformation_mode_, i, out_size, in_size, scale);
    }
    return taps;
  }
};

}  // namespace

void RegisterResizeBicubic(OpRegistry* registry) {
  registry->Register<ResizeBicubicOp>("ResizeBicubic");
  registry->Register(
      OpConditionBuilder("ResizeBicubic").SetInputMemoryTypeSetter([](OpConditionContext* context) {
        SetOpenclInputToCpuBuffer(context, 1, DT_INT32);
      }));
}

}  // namespace vexa::ops
