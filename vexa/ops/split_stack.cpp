// The operators that turn one tensor into several, or several into one.
#include <numeric>

#include "vexa/core/registry/ops_registry.h"
#include "vexa/ops/common/axes.h"

namespace vexa::ops {
namespace {

// Cuts the input into `blocks`, and deals each out to the outputs, which have their sizes already.
template <typename T>
void DealOut(const Tensor& input, index_t blocks, const std::vector<Tensor*>& outputs) {
  // The read position only moves forward, so the outputs' shares must add up to one block of the
  // input. For a 2x6 input cut on axis 1 into 2 and 4, there are two blocks. The outputs hold 4
  // and 8 elements, their shares are 2 and 4, and the second block lands at offsets 2 and 4.
  const T* in = input.data<T>();
  for (index_t block = 0; block < blocks; ++block) {
    for (Tensor* output : outputs) {
      const index_t share = output->size() / blocks;
      std::copy_n(in, share, output->mutable_data<T>() + block * share);
      in += share;
    }
  }
}

// The last axis of a tensor with four, counted in the model's order, before ToCpuAxis maps it.
constexpr int kDefaultSplitAxis = 3;

// Into equal pieces, or into those whose sizes input 1 holds.
class SplitOp : public Operation {
 public:
  explicit SplitOp(OpConstructContext* context)
      : Operation(context),
        axis_(GetOptionalArg("axis", kDefaultSplitAxis)),
        has_data_format_(HasDataFormat(*this)) {}

  VexaStatus Run(OpContext*) override {
    VEXA_REQUIRE(OutputSize() >= 2, "There must be at least two outputs for slicing");
    const Tensor* input = Input(0);
    const index_t rank = input->dim_size();
    const index_t model_axis = ResolveAxis(axis_, rank);
    // The range is checked on the model's axis, so that ToCpuAxis and SplitAtAxis are given an
    // axis that exists.
    VEXA_REQUIRE(model_axis >= 0 && model_axis < rank, "axis out of bound.");
    const index_t axis = ToCpuAxis(model_axis, rank, has_data_format_);
    const AxisSplit split = SplitAtAxis(input->shape(), axis);

    // Only an input count of exactly two selects the given sizes. Both helpers return one size per
    // output, which the loop below relies on.
    const Shape sizes = InputSize() == 2 ? GivenSizes(split.extent) : EqualSizes(split.extent);
    for (size_t i = 0; i < OutputSize(); ++i) {
      VEXA_RETURN_IF_ERROR(Output(i)->Resize(WithExtent(input->shape(), axis, sizes[i])));
    }
    // The outputs must have been resized by now, since DealOut works out each share from the
    // output's size.
    DealOut<float>(*input, split.outer, outputs_);
    return VEXA_SUCCESS;
  }

 private:
  Shape EqualSizes(index_t extent) const {
    const index_t count = std::ssize(outputs_);
    // Run has made sure of at least two outputs, so the remainder is never taken by zero. An
    // extent of 12 over 3 outputs gives 4 each, while 10 over 3 is refused.
    VEXA_REQUIRE(extent % count == 0, "To split input unequally, split sizes must be specified.");
    return Shape(count, extent / count);
  }

  Shape GivenSizes(index_t extent) const {
    const Tensor* given = Input(1);
    VEXA_REQUIRE(given->dim_size() == 1, "Split input data must be 1D tensor, ", given->dim_size(),
                 "D data is got.");
    // Run reads one size for each output. The match also means that there are at least two sizes,
    // so the minimum below is not taken of an empty range.
    VEXA_REQUIRE(given->size() == std::ssize(outputs_), "Output size (", OutputSize(),
                 ") must be equal to split size (", given->size(), ").");
    VEXA_REQUIRE(given->dtype() == DT_INT32, "Split tensor must have int32 datatype, datatype ",
                 given->dtype(), " is got.");
    const Shape sizes = ToShape(IntsOf(*given));
    // A zero size is allowed and gives an empty output. The sign needs its own test, because 5 and
    // -1 would also add up to an extent of 4.
    VEXA_REQUIRE(std::ranges::min(sizes) >= 0 && std::reduce(sizes.begin(), sizes.end()) == extent,
                 "The split sizes ", sizes, " do not make up ", extent);
    return sizes;
  }

  const int axis_;
  const bool has_data_format_;
};

// One output per index of the axis.
template <typename T>
class UnstackOp : public Operation {
 public:
  explicit UnstackOp(OpConstructContext* context)
      : Operation(context), axis_(GetOptionalArg("axis", 0)) {}

  VexaStatus Run(OpContext*) override {
    const Tensor* input = Input(0);
    const index_t axis = ResolveAxis(axis_, input->dim_size());
    VEXA_REQUIRE(axis >= 0 && axis < input->dim_size(), "axis out of bound.");
    const AxisSplit split = SplitAtAxis(input->shape(), axis);
    // With one output per index, each output's share in DealOut is exactly the elements that lie
    // behind the axis.
    VEXA_REQUIRE(std::ssize(outputs_) == split.extent, "output size not equal input_shape[axis]");
    const Shape output_shape = WithoutAxis(input->shape(), axis);
    for (Tensor* output : outputs_) VEXA_RETURN_IF_ERROR(output->Resize(output_shape));
    DealOut<T>(*input, split.outer, outputs_);
    return VEXA_SUCCESS;
  }

 private:
  const int axis_;
};

// Joins inputs of one shape along a new axis.
template <typename T>
class StackOp : public Operation {
 public:
  explicit StackOp(OpConstructContext* context)
      : Operation(context), axis_(GetOptionalArg("axis", 0)) {}

  VexaStatus Run(OpContext*) override {
    VEXA_REQUIRE(!inputs_.empty(), "stack inputs are empty.");
    const Tensor* first = Input(0);
    for (const Tensor* input : inputs_) {
      // The copy below takes the same number of elements from each input, so the counts must
      // agree. The output's shape is built from the first input.
      VEXA_REQUIRE(input->size() == first->size(), input->shape(), " vs ", first->shape());
    }
    // The new axis may also come after the last one, hence one more than the input's rank. For 2x3
    // inputs axis 2 is valid and gives 2x3xN.
    const index_t axis = ResolveAxis(axis_, first->dim_size() + 1);
    VEXA_REQUIRE(axis >= 0 && axis <= first->dim_size(), "axis out of bound.");
    Tensor* output = Output(0);
    VEXA_RETURN_IF_ERROR(output->Resize(WithNewAxis(first->shape(), axis, std::ssize(inputs_))));

    // The split is made on the output's shape, where the extent is the number of inputs. Two 2x3
    // inputs joined on axis 1 give 2x2x3 with two blocks of runs of 3: row 0 of each input, then
    // row 1 of each.
    const AxisSplit split = SplitAtAxis(output->shape(), axis);
    T* out = output->mutable_data<T>();
    for (index_t block = 0; block < split.outer; ++block) {
      for (const Tensor* input : inputs_) {
        // copy_n returns the end of what it wrote, so the output is filled from front to back
        // without an offset of its own.
        out = std::copy_n(input->data<T>() + block * split.inner, split.inner, out);
      }
    }
    return VEXA_SUCCESS;
  }

 private:
  const int axis_;
};

}  // namespace

void RegisterSplit(OpRegistry* registry) { registry->Register<SplitOp>("Split"); }

void RegisterUnstack(OpRegistry* registry) {
  registry->Register<UnstackOp<float>>("Unstack");
  registry->Register<UnstackOp<int32_t>>("Unstack", RT_CPU, DT_INT32);
}

void RegisterStack(OpRegistry* registry) {
  registry->Register<StackOp<float>>("Stack");
  registry->Register<StackOp<int32_t>>("Stack", RT_CPU, DT_INT32);
}

}  // namespace vexa::ops
