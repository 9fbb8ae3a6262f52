/*
 * Copies the input values under a sliding window into the output's channels, one output plane at a
 * time. `Run` takes the output shape and the padding from the window's geometry, then finds for
 * each output plane the one input plane and the one window element that feed it.
 */
#include "vexa/core/registry/ops_registry.h"
#include "vexa/ops/common/output_shapes.h"
#include "vexa/ops/common/planes.h"

namespace vexa::ops {
namespace {

// Lays out what a convolution's window sees at each position along the channels.
class ExtractImagePatchesOp : public ExtractImagePatchesOpBase {
 public:
  using ExtractImagePatchesOpBase::ExtractImagePatchesOpBase;

  VexaStatus Run(OpContext* context) override {
    const WindowGeometry geometry = Geometry(*Input(0), DataFormat::NCHW);
    Tensor* output = Output(0);
    VEXA_RETURN_IF_ERROR(output->Resize(geometry.output_shape));
    VEXA_REQUIRE(output->dtype() == DT_FLOAT);

    const Planes<const float> in = PlanesOf(*Input(0));
    const Planes<float> out = MutablePlanesOf(*output);
    context->thread_pool()->ParallelFor(out.batch, out.channels, [&](index_t b, index_t c) {
      // With 3 input channels and a 2x2 kernel, output channel 7 is element 7 / 3 = 2 of the
      // window, at its row 1 and column 0, and reads input channel 7 % 3 = 1.
      const index_t tap = c / in.channels;
      const index_t top =
          tap / kernel_size_.width * window_.dilations.height - geometry.padding.height / 2;
      const index_t left =
          tap % kernel_size_.width * window_.dilations.width - geometry.padding.width / 2;
      const float* source = in.plane(b, c % in.channels);
      float* result = out.plane(b, c);
      for (index_t row = 0; row < out.height; ++row) {
        const index_t y = top + row * window_.strides.height;
        for (index_t column = 0; column < out.width; ++column) {
          const index_t x = left + column * window_.strides.width;
          // Window elements that fall into the padding give 0.
          const bool inside = y >= 0 && y < in.height && x >= 0 && x < in.width;
          *result++ = inside ? source[y * in.width + x] : 0;
        }
      }
    });
    return VEXA_SUCCESS;
  }
};

}  // namespace

void RegisterExtractImagePatches(OpRegistry* registry) {
  registry->Register<ExtractImagePatchesOp>("ExtractImagePatches");
}

}  // namespace vexa::ops
