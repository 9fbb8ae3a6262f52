// The operators that measure each feature's mean and variance over frames.
#include <cmath>

#include "platform/arm_arithmetic.h"
#include "vexa/core/registry/ops_registry.h"
#include "vexa/ops/common/frames.h"

namespace vexa::ops {
namespace {

struct Moments {
  float mean;
  float variance;  // rounding can make it negative
};

// Of `count` values that lie `stride` apart, each with the same weight.
Moments MomentsOf(const float* values, index_t count, index_t stride, float weight) {
  // One pass gathers both sums. Callers pass 1 / count as the weight, which turns the sums into
  // averages without a division here.
  float sum = 0;
  float sum_of_squares = 0;
  for (index_t i = 0; i < count; ++i) {
    const float value = values[i * stride];
    sum += value;
    sum_of_squares += value * value;
  }
  const float mean = sum * weight;
  // This is the mean of the squares minus the square of the mean. For the values 1 and 3 with
  // weight 0.5, the sums are 4 and 10, the mean is 2 and the variance is 5 - 4 = 1.
  return {mean, sum_of_squares * weight - mean * mean};
}

// Sums up each window of frames in one frame: copies of the logarithm of its length, the features'
// means and, on request, their standard deviations.
class ExtractPoolingOp : public Operation {
 public:
  explicit ExtractPoolingOp(OpConstructContext* context)
      : Operation(context),
        include_variance_(GetOptionalArg("include_variance", false)),
        num_log_count_(GetOptionalArg("num_log_count", 0)),
        variance_floor_(GetOptionalArg("variance_floor", 1e-10f)),
        forward_indexes_(ToShape(GetRepeatedArgs<int>("forward_indexes"))),
        counts_(GetRepeatedArgs<float>("counts")) {
    VEXA_REQUIRE(num_log_count_ >= 0);
    // Start and Length read entries 2 * window and 2 * window + 1 for every window that has a
    // count, so the two lists must match in size.
    VEXA_REQUIRE(counts_.size() * 2 == forward_indexes_.size(), "counts length(", counts_.size(),
                 ") should be 2 times of forward_indexes length(", forward_indexes_.size(), ").");
  }

  VexaStatus Run(OpContext* context) override {
    VEXA_REQUIRE(Input(0)->dim_size() >= 2, "ExtractPooling only supports input dim size >= 2");
    const Frames<const float> in = FramesOf(*Input(0), "ExtractPooling");
    for (size_t window = 0; window < counts_.size(); ++window) {
      // The count has to agree with the window's length because the logarithm and the averaging
      // weight come from the count, while the loop bound comes from the length. A length above
      // zero also keeps 1 / count finite.
      VEXA_REQUIRE(platform::arm_cast<index_t>(counts_[window]) == Length(window) &&
                       Length(window) > 0 && Start(window) >= 0 &&
                       Start(window) + Length(window) <= in.chunk,
                   "invalid forward indexes and counts values");
    }
    // Each window becomes one output frame. With num_log_count 2, 4 input features and
    // include_variance set, that frame is 2 + 4 * 2 = 10 wide.
    const Frames<float> out = ResizeFrames(Output(0), *Input(0), std::ssize(counts_),
                                           num_log_count_ + in.dim * (include_variance_ ? 2 : 1));

    // Each task writes only the output frame of its own batch entry and window, so the tasks need
    // no locking.
    context->thread_pool()->ParallelFor(out.batch, out.chunk, [&](index_t b, index_t window) {
      // fill_n returns the position after the last value it wrote, so the means start right behind
      // the logarithms, or at the start of the frame if num_log_count is 0.
      float* means = std::fill_n(out.frame(b, window), num_log_count_, std::log(counts_[window]));
      for (index_t j = 0; j < in.dim; ++j) {
        // The pointer selects feature j in the window's first frame, and the stride of one frame
        // width leads to the same feature in the next frame.
        const auto [mean, variance] =
            MomentsOf(in.frame(b, Start(window)) + j, Length(window), in.dim, 1 / counts_[window]);
        means[j] = mean;
        // The deviations follow the block of means. The floor applies before the root, so with a
        // floor of zero or more a variance that rounding made negative cannot give NaN. The
        // default of 1e-10 makes 1e-5 the smallest deviation.
        if (include_variance_) means[in.dim + j] = std::sqrt(std::max(variance, variance_floor_));
      }
    });
    return VEXA_SUCCESS;
  }

 private:
  index_t Start(size_t window) const { return forward_indexes_[2 * window]; }
  // The end is exclusive: the pair 2, 5 covers frames 2, 3 and 4 and has length 3.
  index_t Length(size_t window) const { return forward_indexes_[2 * window + 1] - Start(window); }

  const bool include_variance_;
  const int num_log_count_;
  const float variance_floor_;
  const std::vector<index_t> forward_indexes_;  // the start and the end of each window
  const std::vector<float> counts_;
};

// Cuts the last axis into blocks and standardizes each position over all of them. In test mode,
// inputs 1 and 2 give each position's scale and offset instead.
class KaldiBatchNormOp : public Operation {
 public:
  explicit KaldiBatchNormOp(OpConstructContext* context)
      : Operation(context),
        epsilon_(GetOptionalArg("epsilon", 1e-3f)),
        target_rms_(GetOptionalArg("target_rms", 1.0f)),
        block_dim_(GetOptionalArg("block_dim", -1)),
        test_mode_(GetOptionalArg("test_mode", false)) {}

  VexaStatus Run(OpContext* context) override {
    const Tensor* input = Input(0);
    Tensor* output = Output(0);
    VEXA_REQUIRE(input->dim_size() >= 2, "KaldiBatchNorm's input's rank must >= 2.");
    const index_t dim = input->shape().back();
    // The resolved size stays in the member, so later runs use it too, and their last axis must be
    // a multiple of it.
    if (block_dim_ == -1) block_dim_ = dim;
    // Whole blocks must fill the last axis, or positions would shift from one row to the next.
    VEXA_REQUIRE(target_rms_ > 0 && dim > 0 && block_dim_ > 0 && dim % block_dim_ == 0);
    VEXA_RETURN_IF_ERROR(output->ResizeLike(input));
    if (test_mode_) {
      ApplyGiven(context);
    } else {
      Standardize(context);
    }
    return VEXA_SUCCESS;
  }

 private:
  // Blocks are counted over all axes: a [2, 5, 6] input with block_dim 3 has 60 / 3 = 20.
  index_t BlockCount() const { return Input(0)->size() / block_dim_; }

  // Writes map(value, position) for every element.
  template <typename Map>
  void MapElements(OpContext* context, const Map& map) const {
    const float* in = Input(0)->data<float>();
    float* out = Output(0)->mutable_data<float>();
    context->thread_pool()->ParallelFor(BlockCount(), block_dim_, [&](index_t block, index_t j) {
      out[block * block_dim_ + j] = map(in[block * block_dim_ + j], j);
    });
  }

  void ApplyGiven(OpContext* context) const {
    VEXA_REQUIRE(InputSize() == 3, "KaldiBatchNorm should have 3 inputs");
    RequireRank(*Input(1), 1, "scale");
    RequireRank(*Input(2), 1, "offset");
    // MapElements passes positions below block_dim_, so each tensor needs exactly one value per
    // position.
    VEXA_REQUIRE(Input(1)->size() == block_dim_ && Input(2)->size() == block_dim_);
    const float* scale = Input(1)->data<float>();
    const float* offset = Input(2)->data<float>();
    MapElements(context, [=](float value, index_t j) { return value * scale[j] + offset[j]; });
  }

  void Standardize(OpContext* context) const {
    const index_t blocks = BlockCount();
    const float* in = Input(0)->data<float>();
    // Both arrays must be filled for every position before MapElements runs, because each output
    // element needs statistics taken over all blocks.
    const std::span<float> means = context->Scratch<float>(block_dim_);
    const std::span<float> gains = context->Scratch<float>(block_dim_);
    const float inverse_target_energy = 1 / (target_rms_ * target_rms_);
    context->thread_pool()->ParallelFor(block_dim_, [&](index_t j) {
      const auto [mean, variance] =
          MomentsOf(in + j, blocks, block_dim_, 1 / static_cast<float>(blocks));
      means[j] = mean;
      // target_rms / sqrt(variance)
      const float floored = std::max(0.0f, variance) + epsilon_;
      // Raising variance / target_rms² to the power -0.5 gives target_rms / sqrt(variance).
      // Clamping before epsilon is added keeps the base at epsilon or more, so with a positive
      // epsilon a constant position gets a finite gain.
      gains[j] = std::pow(floored * inverse_target_energy, -0.5f);
    });
    MapElements(context, [=](float value, index_t j) { return (value - means[j]) * gains[j]; });
  }

  const float epsilon_;  // added to the variance
  const float target_rms_;
  index_t block_dim_;  // -1: the whole last axis of the first run
  const bool test_mode_;
};

}  // namespace

void RegisterExtractPooling(OpRegistry* registry) {
  registry->Register<ExtractPoolingOp>("ExtractPooling");
}

void RegisterKaldiBatchNorm(OpRegistry* registry) {
  registry->Register<KaldiBatchNormOp>("KaldiBatchNorm");
}

}  // namespace vexa::ops
