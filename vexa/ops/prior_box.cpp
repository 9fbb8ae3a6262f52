#include <cmath>

#include "vexa/core/registry/ops_registry.h"
#include "vexa/ops/common/axes.h"

namespace vexa::ops {
namespace {

constexpr double kNegligible = 1e-6;

// The boxes from which a single-shot detector starts: a set around each cell of the feature map
// (input 0), in fractions of the image (input 1). Row 0 of the output holds their corners as
// (x1, y1, x2, y2), and row 1 their variances.
class PriorBoxOp : public Operation {
 public:
  explicit PriorBoxOp(OpConstructContext* context)
      : Operation(context),
        half_sizes_(HalfSizes(GetRepeatedArgs<float>("min_size"),
                              GetRepeatedArgs<float>("max_size"),
                              GetRepeatedArgs<float>("aspect_ratio"))),
        clip_(GetOptionalArg("clip", false)),
        variance_(GetRepeatedArgs<float>("variance")),
        offset_(GetOptionalArg("offset", 0.5f)),
        step_{GetOptionalArg("step_w", 0.0f), GetOptionalArg("step_h", 0.0f)} {
    VEXA_REQUIRE(variance_.size() >= 4, "A box has four variances.");
  }

  VexaStatus Run(OpContext*) override {
    const Tensor* map = Input(0);
    Tensor* output = Output(0);
    const Size cells = SizeOf(*map);
    const Size image = SizeOf(*Input(1));
    const bool has_step = step_.width > kNegligible && step_.height > kNegligible;
    const Size step =
        has_step ? step_ : Size{image.width / cells.width, image.height / cells.height};
    const index_t dim = ElementCount(Shape{map->dim(2), map->dim(3), std::ssize(half_sizes_), 4});
    VEXA_RETURN_IF_ERROR(output->Resize({1, 2, dim}));

    float* corners = output->mutable_data<float>();
    float* variances = corners + dim;
    for (index_t row = 0; row < map->dim(2); ++row) {
      for (index_t column = 0; column < map->dim(3); ++column) {
        const float x = (offset_ + static_cast<float>(column)) * step.width;
        const float y = (offset_ + static_cast<float>(row)) * step.height;
        for (const Size reach : half_sizes_) {
          *corners++ = Clip((x - reach.width) / image.width);
          *corners++ = Clip((y - reach.height) / image.height);
          *corners++ = Clip((x + reach.width) / image.width);
          *corners++ = Clip((y + reach.height) / image.height);
          variances = std::copy_n(variance_.data(), 4, variances);
        }
      }
    }
    return VEXA_SUCCESS;
  }

 private:
  struct Size {
    float width, height;
  };

  static Size SizeOf(const Tensor& tensor) {
    RequireRank(tensor, 4, "input");
    return {static_cast<float>(tensor.dim(3)), static_cast<float>(tensor.dim(2))};
  }

  // For each smallest size: its square, the square between it and its largest size, and a box of
  // its area for every ratio other than 1.
  static std::vector<Size> HalfSizes(const std::vector<float>& min_size,
                                     const std::vector<float>& max_size,
                                     const std::vector<float>& aspect_ratio) {
    VEXA_REQUIRE(!min_size.empty(), "min_size is required!");
    VEXA_REQUIRE(max_size.empty() || max_size.size() == min_size.size());
    std::vector<Size> sizes;
    const auto add = [&](float width, float height) { sizes.push_back({width / 2, height / 2}); };
    for (size_t i = 0; i < min_size.size(); ++i) {
      const float side = min_size[i];
      add(side, side);
      if (!max_size.empty()) {
        VEXA_REQUIRE(max_size[i] > min_size[i], "max_size must be greater than min_size.");
        add(std::sqrt(side * max_size[i]), std::sqrt(side * max_size[i]));
      }
      for (const float ratio : aspect_ratio) {
        if (std::abs(ratio - 1.0) < kNegligible) continue;
        add(side * std::sqrt(ratio), side / std::sqrt(ratio));
      }
    }
    return sizes;
  }

  float Clip(float fraction) const { return clip_ ? std::clamp(fraction, 0.0f, 1.0f) : fraction; }

  const std::vector<Size> half_sizes_;  // of one cell's boxes, in pixels of the image
  const bool clip_;
  const std::vector<float> variance_;
  const float offset_;  // of the centre within its cell, in cells
  const Size step_;     // pixels per cell; if either is 0, the map spans the image
};

}  // namespace

void RegisterPriorBox(OpRegistry* registry) { registry->Register<PriorBoxOp>("PriorBox"); }

}  // namespace vexa::ops
