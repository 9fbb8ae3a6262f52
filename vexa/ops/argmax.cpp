/*
 * Finds the best elements along an axis by partial sorting. Run views the tensor as outer blocks,
 * an axis and inner positions, and gathers each line along the axis into one scratch span of value
 * and index pairs. SelectBest moves the winners to the front of the span, and Write must store
 * them before the next line overwrites it.
 */
#include <algorithm>
#include <functional>

#include "vexa/core/registry/ops_registry.h"
#include "vexa/ops/common/axes.h"

namespace vexa::ops {
namespace {

// The indices, or the values, of the `top_k_` largest or smallest elements along an axis, best
// first. Among equals the last is the largest and the first the smallest.
//
// A CAFFE model keeps the axis with the extent `top_k_`. If it names none, all of a batch entry
// compete, and values are preceded by their indices.
class ArgMaxOp : public Operation {
 public:
  explicit ArgMaxOp(OpConstructContext* context)
      : Operation(context),
        framework_type_(GetOptionalArg("framework_type", TENSORFLOW)),
        has_axis_(framework_type_ != CAFFE || ExistArg("axis")),
        top_k_(GetOptionalArg("top_k", 1)),
        out_val_(GetOptionalArg("out_val", false)),
        axis_(GetOptionalArg("axis", 0)),
        argmin_(GetOptionalArg("argmin", false)),
        keepdims_(GetOptionalArg("keepdims", true)) {
    VEXA_REQUIRE(top_k_ == 1 || framework_type_ == CAFFE, "The output has no room for top_k.");
  }

  VexaStatus Run(OpContext* context) override {
    const Tensor* input = Input(0);
    VEXA_REQUIRE(input->dim_size() > 0, "ArgMax input should not be a scalar");
    const index_t axis = Axis();
    AxisSplit split = SplitAtAxis(input->shape(), has_axis_ ? axis : 0);
    // The split at axis 0 has the batch as its extent. Here the batch becomes the outer count and
    // all the rest one line: shape {2, 3, 4} splits into {1, 2, 12}, which turns into {2, 12, 1}.
    if (!has_axis_) split = {split.extent, split.inner, 1};
    // Keeps the first top_k_ candidates inside the span. An axis of extent 0 fails here too, as no
    // top_k_ fits it.
    VEXA_REQUIRE(top_k_ >= 1 && top_k_ <= split.extent, "top_k is out of bound: ", top_k_);
    VEXA_RETURN_IF_ERROR(Output(0)->Resize(OutputShape(input->shape(), axis)));

    const float* in = input->data<float>();
    const std::span<Candidate> candidates = context->Scratch<Candidate>(split.extent);
    for (index_t block = 0; block < split.outer; ++block) {
      for (index_t i = 0; i < split.inner; ++i) {
        for (int32_t k = 0; k < split.extent; ++k) {
          candidates[k] = {in[split.offset(block, k) + i], k};
        }
        Write(SelectBest(candidates), block, i, split.inner);
      }
    }
    return VEXA_SUCCESS;
  }

 private:
  struct Candidate {
    float value;
    int32_t index;

    // Compares by member order, value before index, which is what settles ties: of two equal
    // values at 0 and 1, the one at 1 is greater.
    auto operator<=>(const Candidate&) const = default;
  };

  index_t Axis() const {
    const bool axis_is_input = InputSize() == 2;
    VEXA_REQUIRE(!axis_is_input || Input(1)->dim_size() == 0,
                 "Vexa argmax only supports scalar axis");
    const index_t rank = Input(0)->dim_size();
    const index_t axis = ResolveAxis(axis_is_input ? IntsOf(*Input(1))[0] : axis_, rank);
    VEXA_REQUIRE(axis >= 0 && axis < rank, "axis is out of bound: ", axis);
    return axis;
  }

  Shape OutputShape(const Shape& input_shape, index_t axis) const {
    if (has_axis_) {
      return keepdims_ || framework_type_ == CAFFE ? WithExtent(input_shape, axis, top_k_)
                                                   : WithoutAxis(input_shape, axis);
    }
    Shape shape = {input_shape[0], out_val_ ? 2 : 1, top_k_};
    // Ones fill the shape up to the input's rank, and a lower rank leaves it at three: {2, 3, 4,
    // 5} with top_k_ 6 and out_val_ gives {2, 2, 6, 1}.
    shape.resize(std::max(shape.size(), input_shape.size()), 1);
    return shape;
  }

  std::span<Candidate> SelectBest(std::span<Candidate> candidates) const {
    const std::span<Candidate> best = candidates.first(top_k_);
    std::partial_sort(best.begin(), best.end(), candidates.end(),
                      [this](Candidate a, Candidate b) { return argmin_ ? a < b : a > b; });
    return best;
  }

  void Write(std::span<const Candidate> best, index_t block, index_t i, index_t inner) const {
    const AxisSplit layout = {0, top_k_, inner};
    for (index_t k = 0; k < top_k_; ++k) {
      if (!out_val_) {
        Output(0)->mutable_data<int32_t>()[layout.offset(block, k) + i] = best[k].index;
      } else if (float* out = Output(0)->mutable_data<float>(); has_axis_) {
        out[layout.offset(block, k) + i] = best[k].value;
      } else {
        // Each batch entry has two rows of top_k_ floats: with top_k_ 3, entry 1 has its indices
        // at 6 to 8 and its values at 9 to 11.
        out[layout.offset(2 * block, k)] = static_cast<float>(best[k].index);
        out[layout.offset(2 * block + 1, k)] = best[k].value;
      }
    }
  }

  const FrameworkType framework_type_;
  // Its initializer reads framework_type_, so it must stay declared after it.
  const bool has_axis_;
  const int top_k_;
  const bool out_val_;
  const int axis_;
  const bool argmin_;
  const bool keepdims_;
};

}  // namespace

void RegisterArgMax(OpRegistry* registry) { registry->Register<ArgMaxOp>("ArgMax"); }

}  // namespace vexa::ops
