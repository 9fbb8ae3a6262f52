// Turns scores into probabilities, or into their logarithms. The largest score is subtracted first,
// so that no exponential overflows.
#include <algorithm>
#include <cmath>

#include "vexa/ops/common/lane_reduce.h"
#include "vexa/ops/common/op_conditions.h"
#include "vexa/ops/common/planes.h"

namespace vexa::ops {
namespace {

// Run picks the axis, and both paths then follow the same steps: find the largest score, take the
// exponentials, add them up, divide each by the sum.
class SoftmaxOp : public Operation {
 public:
  explicit SoftmaxOp(OpConstructContext* context)
      : Operation(context),
        use_log_(GetOptionalArg("use_log", false)),
        has_data_format_(GetOptionalArg("has_data_format", 0) != 0) {}

  VexaStatus Run(OpContext* context) override {
    const Tensor* input = Input(0);
    Tensor* output = Output(0);
    VEXA_RETURN_IF_ERROR(output->ResizeLike(input));
    VEXA_REQUIRE(input->dim_size() >= 2, "The input->dim_size() >= 2 failed.");
    // An empty tensor leaves here, already resized, because OverLastAxis divides by the last
    // extent, which may be zero.
    if (input->size() == 0) return VEXA_SUCCESS;

    if (input->dim_size() == 4 && (has_data_format_ || input->data_format() == DataFormat::NCHW)) {
      OverChannels(context, PlanesOf(*input), MutablePlanesOf(*output));
    } else {
      OverLastAxis(context, *input, *output);
    }
    return VEXA_SUCCESS;
  }

 private:
  // For finite scores the sum is at least 1, as the largest score itself adds exp(0) = 1, so the
  // division never meets a zero.
  float Normalized(float exponential, float sum) const {
    return use_log_ ? std::log(exponential / sum) : exponential / sum;
  }

  // A task takes one image row through all channels, pass by pass.
  void OverChannels(OpContext* context, Planes<const float> input, Planes<float> output) const {
    const std::span<float> per_position = context->Scratch<float>(input.image_size());
    for (index_t entry = 0; entry < input.batch; ++entry) {
      context->thread_pool()->ParallelFor(input.height, [&](index_t row) {
        // Each row has its own slice of the scratch memory, so parallel tasks never write to the
        // same place. The slice holds the largest scores first and the sums later.
        const std::span<float> kept = per_position.subspan(row * input.width, input.width);
        const auto pass = [&](auto step) {
          for (index_t channel = 0; channel < input.channels; ++channel) {
            const float* x = input.plane(entry, channel) + row * input.width;
            float* y = output.plane(entry, channel) + row * input.width;
            for (size_t i = 0; i < kept.size(); ++i) step(x[i], y[i], kept[i]);
          }
        };
        // Starting from the lowest float rather than 0 keeps the maximum right where all scores
        // are negative.
        std::ranges::fill(kept, std::numeric_limits<float>::lowest());
        pass([](float x, float&, float& largest) { largest = std::max(largest, x); });
        pass([](float x, float& y, float largest) { y = std::exp(x - largest); });
        // The largest scores are no longer needed once the exponentials are written, so their
        // slots can be cleared for the sums.
        std::ranges::fill(kept, 0.0f);
        pass([](float, float y, float& sum) { sum += y; });
        pass([this](float, float& y, float sum) { y = Normalized(y, sum); });
      });
    }
  }

  void OverLastAxis(OpContext* context, const Tensor& input, Tensor& output) const {
    const size_t classes = input.shape().back();
    const float* scores = input.data<float>();
    float* results = output.mutable_data<float>();
    context->thread_pool()->ParallelFor(input.size() / classes, [&](index_t row) {
      const std::span x(scores + row * classes, classes);
      const std::span y(results + row * classes, classes);
      // Scores 1 and 3 have 3 as the largest, give exponentials 0.135 and 1 with sum 1.135, and
      // end as 0.119 and 0.881.
      const float largest = LaneMax(x);
      std::ranges::transform(x, y.begin(), [=](float score) { return std::exp(score - largest); });
      const float sum = LaneSum(y);
      // Whole vectors of four are spared the division.
      const size_t scaled = use_log_ ? 0 : classes / 4 * 4;
      // Of 10 classes the first 8 are multiplied by the reciprocal and the last 2 divided. The two
      // ways can round differently, so moving the boundary can change the last bits of a result.
      const float reciprocal = 1 / sum;
      for (float& value : y.first(scaled)) value *= reciprocal;
      for (float& value : y.subspan(scaled)) value = Normalized(value, sum);
    });
  }

  const bool use_log_;
  const bool has_data_format_;
};

}  // namespace

void RegisterSoftmax(OpRegistry* registry) {
  registry->Register<SoftmaxOp>("Softmax");
  RegisterGpuPlacer(registry, "Softmax", HasMatrixOrImageOutput);
}

}  // namespace vexa::ops
