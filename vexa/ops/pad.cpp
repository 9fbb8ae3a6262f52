/*
 * Pads a float tensor on all four axes, with a constant or with mirrored input. Run sizes the
 * output first and then either fills it and copies the input into place, or computes each
 * element's source index. Both ways read the amounts through before(axis), which counts batch,
 * channels, height, width once the constructor has put the pairs in that order.
 */
#include "vexa/core/registry/ops_registry.h"
#include "vexa/ops/common/axes.h"
#include "vexa/ops/common/pad_base.h"
#include "vexa/ops/common/planes.h"

namespace vexa::ops {
namespace {

class PadOp : public PadOpBase {
 public:
  // With a data format, the pairs N, H, W, C become N, C, H, W: {0,0, 1,1, 2,2, 3,3} turns into
  // {0,0, 3,3, 1,1, 2,2}.
  explicit PadOp(OpConstructContext* context) : PadOpBase(context) {
    // The channels' pair moves from the end to behind the batch's.
    if (HasDataFormat(*this))
      std::rotate(paddings_.begin() + 2, paddings_.end() - 2, paddings_.end());
  }

  VexaStatus Run(OpContext*) override {
    Tensor* output = Output(0);
    VEXA_RETURN_IF_ERROR(output->Resize(PaddedShape(*Input(0))));
    const Planes<const float> in = PlanesOf(*Input(0));
    const Planes<float> out = MutablePlanesOf(*output);
    if (type_ == PadType::CONSTANT) {
      // CopyInside writes only the inner region, so the border keeps this value.
      std::fill_n(out.data, output->size(), constant_value_);
      CopyInside(in, out);
    } else {
      Mirror(in, out);
    }
    return VEXA_SUCCESS;
  }

 private:
  void CopyInside(Planes<const float> in, Planes<float> out) const {
    for (index_t b = 0; b < in.batch; ++b) {
      for (index_t c = 0; c < in.channels; ++c) {
        float* image = out.plane(b + before(0), c + before(1));
        for (index_t y = 0; y < in.height; ++y) {
          std::copy_n(in.plane(b, c) + y * in.width, in.width,
                      image + (y + before(2)) * out.width + before(3));
        }
      }
    }
  }

  // The input index for an output index.
  index_t Mirrored(int axis, index_t index, index_t extent) const {
    // For extent 4 and 2 before, index 0 is -2 inside and maps to 2, or to 1 if the edge repeats;
    // index 6 is 4 inside and maps to 2 or 3. It folds just once, so padding may be at most extent
    // - 1, or extent if the edge repeats.
    const index_t inside = index - before(axis);
    const index_t repeats_edge = type_ == PadType::SYMMETRIC;
    if (inside < 0) return -inside - repeats_edge;
    return inside < extent ? inside : 2 * (extent - 1) - inside + repeats_edge;
  }

  void Mirror(Planes<const float> in, Planes<float> out) const {
    for (index_t b = 0; b < out.batch; ++b) {
      for (index_t c = 0; c < out.channels; ++c) {
        const float* image = in.plane(Mirrored(0, b, in.batch), Mirrored(1, c, in.channels));
        for (index_t y = 0; y < out.height; ++y) {
          const float* source = image + Mirrored(2, y, in.height) * in.width;
          float* row = out.plane(b, c) + y * out.width;
          const auto reflect = [&](index_t x) { row[x] = source[Mirrored(3, x, in.width)]; };
          // Inner columns map to themselves, so only the two borders go through Mirrored and the
          // middle is one block copy.
          for (index_t x = 0; x < before(3); ++x) reflect(x);
          std::copy_n(source, in.width, row + before(3));
          for (index_t x = before(3) + in.width; x < out.width; ++x) reflect(x);
        }
      }
    }
  }
};

}  // namespace

void RegisterPad(OpRegistry* registry) { registry->Register<PadOp>("Pad"); }

}  // namespace vexa::ops
