// An LSTM cell with peephole connections, alone and inside a projected layer.
#include <cmath>

#include "vexa/core/registry/ops_registry.h"
#include "vexa/ops/common/frames.h"
#include "vexa/ops/delegator/gemv.h"

namespace vexa::ops {
namespace {

// The exponential never overflows.
float Sigmoid(float x) {
  const float decay = std::exp(-std::abs(x));
  return (x > 0 ? 1 : decay) / (1 + decay);
}

struct GateScales {
  float input = 1, forget = 1, output = 1;
};

// One step of `cell_dim` cells. Every array consists of rows of that length.
struct LstmStep {
  index_t cell_dim;
  const float* gates;      // before their activations: input, forget, cell input, output
  const float* peepholes;  // the weights of the state in the input, forget and output gates
  const float* previous_state;
  float* state;  // may be the previous one
  float* output;
  GateScales scales = {};
};

void LSTMNonlinearKernel(OpContext* context, const LstmStep& step) {
  context->thread_pool()->ParallelFor(step.cell_dim, [&](index_t k) {
    const auto gate = [&](int row) { return step.gates[row * step.cell_dim + k]; };
    const auto peephole = [&](int row) { return step.peepholes[row * step.cell_dim + k]; };
    const float previous = step.previous_state[k];
    const float admit = Sigmoid(gate(0) + previous * peephole(0)) * step.scales.input;
    const float keep = Sigmoid(gate(1) + previous * peephole(1)) * step.scales.forget;
    const float state = previous * keep + admit * std::tanh(gate(2));
    const float emit = Sigmoid(gate(3) + state * peephole(2)) * step.scales.output;
    step.state[k] = state;
    step.output[k] = emit * std::tanh(state);
  });
}

// An input row holds the four gates, the previous state and, optionally, three gate scales. An
// output row holds the new state and the cell's output. Input 1 holds the peephole weights.
class LSTMNonlinearOp : public Operation {
 public:
  using Operation::Operation;

  VexaStatus Run(OpContext* context) override {
    VEXA_REQUIRE(InputSize() >= 2, "LSTMNonlinear should have at least 2 inputs.");
    const Tensor* input = Input(0);
    const Tensor* params = Input(1);
    VEXA_REQUIRE(input->dim_size() >= 2, "The input dim size should >= 2");
    VEXA_REQUIRE(params->dim_size() == 2, "The params dim size should be 2");
    const Frames<const float> in = FramesOf(*input, "LSTMNonlinear");
    const index_t cell_dim = in.dim / 5;
    const bool embed_scales = in.dim == cell_dim * 5 + 3;
    VEXA_REQUIRE(in.dim == cell_dim * 5 || embed_scales);
    VEXA_REQUIRE(params->dim(0) == 3 && params->dim(1) == cell_dim);

    const Frames<float> out = ResizeFrames(Output(0), *input, in.chunk, 2 * cell_dim);
    for (index_t row = 0; row < in.batch * in.chunk; ++row) {
      const float* gates = in.frame(0, row);
      const float* scales = gates + 5 * cell_dim;
      LSTMNonlinearKernel(
          context,
          {.cell_dim = cell_dim,
           .gates = gates,
           .peepholes = params->data<float>(),
           .previous_state = gates + 4 * cell_dim,
           .state = out.frame(0, row),
           .output = out.frame(0, row) + cell_dim,
           .scales = embed_scales ? GateScales{scales[0], scales[1], scales[2]} : GateScales{}});
    }
    return VEXA_SUCCESS;
  }
};

// Hands a step the row that was left `rows` steps before. The rows of the first steps come from the
// previous chunk's cache, and chosen rows go into the next one's.
class DelayLine {
 public:
  // `cache_steps` names the step that each row of the new cache takes; further rows are zero.
  DelayLine(OpContext* context, const Tensor& old_cache, Frames<float> new_cache,
            const std::vector<index_t>& cache_steps)
      : old_cache_(old_cache.data<float>()), cache_(new_cache), cache_steps_(cache_steps) {
    VEXA_REQUIRE(old_cache.size() >= cache_.batch * size(), old_cache.name(), " is too small");
    VEXA_REQUIRE(std::ssize(cache_steps) <= cache_.chunk,
                 "There are more cache indexes than rows.");
    ring_ = context->Scratch<float>(size()).data();
  }

  void Start(index_t entry) {
    entry_ = entry;
    std::copy_n(old_cache_ + entry * size(), size(), ring_);
    std::fill_n(cache_.frame(entry, 0), size(), 0.0f);
  }

  float* Row(index_t step) const { return ring_ + step % cache_.chunk * cache_.dim; }

  // Leaves the scaled values, which may be the step's own row, for a later step.
  void Store(index_t step, const float* values, float scale) const {
    std::transform(values, values + cache_.dim, Row(step), [=](float x) { return x * scale; });
    for (size_t row = 0; row < cache_steps_.size(); ++row) {
      if (cache_steps_[row] == step) std::copy_n(Row(step), cache_.dim, cache_.frame(entry_, row));
    }
  }

 private:
  index_t size() const { return cache_.chunk * cache_.dim; }

  const float* const old_cache_;
  const Frames<float> cache_;
  const std::vector<index_t>& cache_steps_;
  float* ring_;
  index_t entry_ = 0;
};

// For each listed frame: an affine transform of the frame and a delayed output gives the gates, the
// cell runs on a delayed state, and a second transform gives the output, some of which is fed back.
class DynamicLSTMOp : public Operation {
 public:
  explicit DynamicLSTMOp(OpConstructContext* context)
      : Operation(context),
        prev_out_delay_(GetOptionalArg("prev_out_delay", 0)),
        prev_cell_delay_(GetOptionalArg("prev_cell_delay", 0)),
        prev_out_offset_(GetOptionalArg("prev_out_offset", 0)),
        prev_out_dim_(GetOptionalArg("prev_out_dim", 0)),
        prev_cell_dim_(GetOptionalArg("prev_cell_dim", 0)),
        bias_a_(GetOptionalArg("bias_a", true)),
        bias_b_(GetOptionalArg("bias_b", true)),
        scale_(SnapToOne(GetOptionalArg("scale", 1.0f))),
        subsample_factor_(GetOptionalArg("subsample_factor", 1)),
        forward_indexes_(GetRepeatedArgs<index_t>("forward_indexes")),
        cell_cache_indexes_(GetRepeatedArgs<index_t>("cell_cache_indexes")),
        out_cache_indexes_(GetRepeatedArgs<index_t>("out_cache_indexes")),
        gemv_(delegator::Create<delegator::Gemv>(context)) {
    ValidateArguments();
  }

  VexaStatus Run(OpContext* context) override {
    const Tensor& input = *Input(kFrames);
    const Frames<const float> in = FramesOf(input, "DynamicLSTM");
    RequireFrameIndexes(forward_indexes_, in.chunk);
    ValidateInputs(in.dim);
    const Affine to_gates = ReadAffine(kWeightsA, bias_a_ ? Input(kFirstBias) : nullptr);
    const Affine to_output = ReadAffine(kWeightsB, bias_b_ ? Input(kFirstBias + bias_a_) : nullptr);

    const Frames<float> out =
        ResizeFrames(Output(0), input, std::ssize(forward_indexes_), to_output.shape.height);
    DelayLine outputs(context, *Input(kPrevOut),
                      ResizeFrames(Output(1), input, Steps(prev_out_delay_), prev_out_dim_),
                      out_cache_indexes_);
    DelayLine states(context, *Input(kPrevCell),
                     ResizeFrames(Output(2), input, Steps(prev_cell_delay_), prev_cell_dim_),
                     cell_cache_indexes_);
    float* joined = context->Scratch<float>(to_gates.shape.width).data();
    float* gates = context->Scratch<float>(to_gates.shape.height).data();
    float* cell_output = context->Scratch<float>(prev_cell_dim_).data();
    const float* peepholes = Input(kPeepholes)->data<float>();

    for (index_t b = 0; b < in.batch; ++b) {
      outputs.Start(b);
      states.Start(b);
      for (index_t step = 0; step < out.chunk; ++step) {
        std::copy_n(in.frame(b, forward_indexes_[step]), in.dim, joined);
        std::copy_n(outputs.Row(step), prev_out_dim_, joined + in.dim);
        Apply(context, to_gates, joined, gates);
        float* state = states.Row(step);
        LSTMNonlinearKernel(context, {prev_cell_dim_, gates, peepholes, state, state, cell_output});
        Apply(context, to_output, cell_output, out.frame(b, step));
        states.Store(step, state, scale_);
        outputs.Store(step, out.frame(b, step) + prev_out_offset_, scale_);
      }
    }
    return VEXA_SUCCESS;
  }

 private:
  enum Role : size_t { kFrames, kPrevOut, kPrevCell, kWeightsA, kPeepholes, kWeightsB, kFirstBias };

  struct Affine {
    const float* weights;
    const float* bias;  // may be null
    delegator::GemvShape shape;
  };

  static float SnapToOne(float scale) { return std::abs(scale - 1) < 1e-6 ? 1 : scale; }

  index_t Steps(index_t delay) const { return std::abs(delay / subsample_factor_); }

  void ValidateArguments() const {
    VEXA_REQUIRE(prev_cell_delay_ < 0 && prev_out_delay_ < 0, "prev_cell_delay(", prev_cell_delay_,
                 ") and prev_out_delay(", prev_out_delay_, ") should be less than zero.");
    VEXA_REQUIRE(subsample_factor_ != 0 && prev_cell_delay_ % subsample_factor_ == 0 &&
                     prev_out_delay_ % subsample_factor_ == 0,
                 "prev_cell_delay(", prev_cell_delay_, ") and prev_out_delay(", prev_out_delay_,
                 ") should be multiples of subsample_factor(", subsample_factor_, ").");
    VEXA_REQUIRE(prev_out_dim_ > 0 && prev_cell_dim_ > 0, "prev_out_dim(", prev_out_dim_,
                 ") and prev_cell_dim(", prev_cell_dim_, ") should be greater than zero.");
  }

  void ValidateInputs(index_t input_dim) const {
    VEXA_REQUIRE(InputSize() >= kFirstBias, "DynamicLSTM should have at least six inputs.",
                 "But has only ", InputSize(), " inputs.");
    VEXA_REQUIRE(InputSize() >= kFirstBias + bias_a_, "The first affine needs a bias input.");
    VEXA_REQUIRE(InputSize() >= kFirstBias + bias_a_ + bias_b_,
                 "The second affine needs a bias input.");

    const Tensor* weights_a = Input(kWeightsA);
    const Tensor* params = Input(kPeepholes);
    const Tensor* weights_b = Input(kWeightsB);
    for (const Tensor* matrix : {weights_a, params, weights_b}) {
      VEXA_REQUIRE(matrix->size() >= matrix->dim(0) * matrix->dim(1), matrix->name(), " is empty");
    }
    VEXA_REQUIRE(input_dim + prev_out_dim_ == weights_a->dim(1),
                 "affine_a's input_dim:", input_dim + prev_out_dim_,
                 "!=affine_a's weights' depth:", weights_a->dim(1));
    VEXA_REQUIRE(weights_a->dim(0) == 4 * prev_cell_dim_, "lstm_input_dim(",
                 weights_a->dim(0) + prev_cell_dim_, ") should be 5 times of lstm_cell_dim(",
                 prev_cell_dim_, ").");
    VEXA_REQUIRE(params->dim(0) == 3 && params->dim(1) == prev_cell_dim_,
                 " lstm params rows: ", params->dim(0), " params_stride: ", params->dim(1),
                 " !=  cell_dim: ", prev_cell_dim_);
    VEXA_REQUIRE(prev_cell_dim_ == weights_b->dim(1), "affine_b's input_dim:", prev_cell_dim_,
                 "!=affine_b's weights' depth:", weights_b->dim(1));
    VEXA_REQUIRE(prev_out_offset_ >= 0 && prev_out_offset_ + prev_out_dim_ <= weights_b->dim(0),
                 " prev_out_offset: ", prev_out_offset_, " prev_out_dim: ", prev_out_dim_,
                 " output_dim: ", weights_b->dim(0));
  }

  Affine ReadAffine(Role role, const Tensor* bias) const {
    const Tensor* weights = Input(role);
    VEXA_REQUIRE(bias == nullptr || bias->size() >= weights->dim(0), bias->name(), " is too small");
    return {weights->data<float>(),
            bias != nullptr ? bias->data<float>() : nullptr,
            {.height = weights->dim(0), .width = weights->dim(1)}};
  }

  void Apply(OpContext* context, const Affine& affine, const float* vector, float* result) const {
    gemv_->Multiply(context, affine.weights, vector, affine.bias, affine.shape, result);
  }

  const index_t prev_out_delay_;  // in frames, negative
  const index_t prev_cell_delay_;
  const index_t prev_out_offset_;  // the features of the output that are fed back
  const index_t prev_out_dim_;
  const index_t prev_cell_dim_;
  const bool bias_a_;  // whether each transform has a bias input
  const bool bias_b_;
  const float scale_;                           // of what enters the delay lines
  const index_t subsample_factor_;              // frames per step
  const std::vector<index_t> forward_indexes_;  // the frame that each step reads
  const std::vector<index_t> cell_cache_indexes_;
  const std::vector<index_t> out_cache_indexes_;
  const std::unique_ptr<delegator::Gemv> gemv_;
};

}  // namespace

void RegisterLSTMNonlinear(OpRegistry* registry) {
  registry->Register<LSTMNonlinearOp>("LSTMNonlinear");
}

void RegisterDynamicLSTM(OpRegistry* registry) { registry->Register<DynamicLSTMOp>("DynamicLSTM"); }

}  // namespace vexa::ops
