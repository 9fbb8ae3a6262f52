// Sums across tensors, along an axis and over groups.
#include <numeric>

#include "vexa/core/registry/ops_registry.h"
#include "vexa/ops/common/axes.h"

namespace vexa::ops {
namespace {

// Adds all inputs element by element. Only the element counts have to agree, and the result takes
// the shape of input 0.
class AddNOp : public Operation {
 public:
  using Operation::Operation;

  VexaStatus Run(OpContext*) override {
    const Tensor* first = Input(0);
    Tensor* output = Output(0);
    const index_t size = first->size();
    for (size_t i = 1; i < InputSize(); ++i) {
      VEXA_REQUIRE(inputs_[i]->size() == size, "Input 0: ", first->shape(), ", size: ", size,
                   ". Input ", i, ": ", inputs_[i]->shape(), ", size: ", inputs_[i]->size());
    }
    VEXA_RETURN_IF_ERROR(output->ResizeLike(first));

    float* sum = output->mutable_data<float>();
    // The sum is cleared before any input is read, so the output must not share memory with an
    // input. Input 0 is then added like the others.
    std::fill_n(sum, size, 0.0f);
    for (const Tensor* input : inputs_) {
      std::transform(sum, sum + size, input->data<float>(), sum, std::plus());
    }
    return VEXA_SUCCESS;
  }
};

// Each slice along the axis is built from the finished slice before it, so a step costs one
// addition per element however long the axis is.
class CumsumOp : public Operation {
 public:
  explicit CumsumOp(OpConstructContext* context)
      : Operation(context),
        axis_(GetOptionalArg("axis", 0)),
        exclusive_(GetOptionalArg("exclusive", false)),
        reverse_(GetOptionalArg("reverse", false)),
        has_data_format_(HasDataFormat(*this)) {}

  VexaStatus Run(OpContext*) override {
    const Tensor* input = Input(0);
    Tensor* output = Output(0);
    const index_t rank = input->dim_size();
    const index_t axis = ResolveAxis(axis_, rank);
    VEXA_REQUIRE(0 <= axis && axis < rank, "Expected concatenating axis in the range [", -rank,
                 ", ", rank, "], but got ", axis);
    VEXA_RETURN_IF_ERROR(output->ResizeLike(input));

    const AxisSplit split = SplitAtAxis(input->shape(), ToCpuAxis(axis, rank, has_data_format_));
    const float* in = input->data<float>();
    float* out = output->mutable_data<float>();
    for (index_t block = 0; block < split.outer; ++block) {
      index_t previous = 0;
      for (index_t step = 0; step < split.extent; ++step) {
        // In reverse the walk starts at the far end of the axis, and `previous` is then the slice
        // behind the current one in memory.
        const index_t current = split.offset(block, reverse_ ? split.extent - 1 - step : step);
        if (step > 0) {
          // An exclusive sum adds the input of the slice just left, an inclusive one that of the
          // current slice. From 1, 2, 3, 4 come 1, 3, 6, 10, or 0, 1, 3, 6 when exclusive. In
          // reverse they are 10, 9, 7, 4, or 9, 7, 4, 0 when exclusive.
          const float* term = in + (exclusive_ ? previous : current);
          std::transform(term, term + split.inner, out + previous, out + current, std::plus());
        } else if (exclusive_) {
          // The first slice visited has nothing before it, so its exclusive sum is zero. It must
          // be written, as the next step reads it.
          std::fill_n(out + current, split.inner, 0.0f);
        } else {
          std::copy_n(in + current, split.inner, out + current);
        }
        previous = current;
      }
    }
    return VEXA_SUCCESS;
  }

 private:
  const int axis_;
  const bool exclusive_;  // whether an element stays out of its own sum
  const bool reverse_;
  const bool has_data_format_;
};

// Sums consecutive groups of the last axis. Input 1 holds their sizes.
class SumGroupOp : public Operation {
 public:
  using Operation::Operation;

  VexaStatus Run(OpContext* context) override {
    VEXA_REQUIRE(InputSize() >= 2, "SumGroup should have at least 2 inputs.");
    const Tensor* input = Input(0);
    const Tensor* sizes = Input(1);
    Tensor* output = Output(0);
    VEXA_REQUIRE(input->dim_size() >= 1, "SumGroup's input's rank should be >= 1.");
    VEXA_REQUIRE(sizes->dim_size() == 1, "SumGroup's sizes input should be a vector.");
    const index_t axis = input->dim_size() - 1;
    const AxisSplit rows = SplitAtAxis(input->shape(), axis);
    const index_t groups = sizes->size();
    // The bounds are worked out once, ahead of the parallel loop, because a group's start depends
    // on all the sizes before it. With them each sum can be taken on its own.
    const Shape bounds = GroupBounds(IntsOf(*sizes), rows.extent);
    VEXA_RETURN_IF_ERROR(output->Resize(WithExtent(input->shape(), axis, groups)));

    const float* in = input->data<float>();
    float* out = output->mutable_data<float>();
    context->thread_pool()->ParallelFor(rows.outer, groups, [&](index_t row, index_t group) {
      // There is one bound more than there are groups, so `group + 1` is valid for the last group
      // too.
      out[row * groups + group] = std::accumulate(in + rows.offset(row, bounds[group]),
                                                  in + rows.offset(row, bounds[group + 1]), 0.0f);
    });
    return VEXA_SUCCESS;
  }

 private:
  // Where each group starts, and where the last one ends.
  static Shape GroupBounds(std::span<const int32_t> sizes, index_t input_dim) {
    // Sizes 2 and 3 on an axis of 6 give the bounds 0, 2, 5. The groups need not reach the end of
    // the axis, and the element at index 5 then enters no sum.
    Shape bounds = {0};
    for (const int32_t size : sizes) {
      // Positive sizes keep the bounds strictly rising, so no group is empty and no range runs
      // backwards.
      VEXA_REQUIRE(size > 0, "size value should be > 0");
      const index_t end = bounds.back() + size;
      VEXA_REQUIRE(end <= input_dim, "size value over-ranged:", end, "<=", input_dim);
      bounds.push_back(end);
    }
    return bounds;
  }
};

}  // namespace

void RegisterAddN(OpRegistry* registry) { registry->Register<AddNOp>("AddN"); }

void RegisterCumsum(OpRegistry* registry) { registry->Register<CumsumOp>("Cumsum"); }

void RegisterSumGroup(OpRegistry* registry) { registry->Register<SumGroupOp>("SumGroup"); }

}  // namespace vexa::ops
