// The operators whose second input, or whose data, says where each element comes from.
#include "vexa/core/registry/ops_registry.h"
#include "vexa/ops/common/axes.h"

namespace vexa::ops {
namespace {

// Replaces an axis of input 0 by the axes of input 1, which holds indices into it.
template <typename T>
class GatherOp : public Operation {
 public:
  explicit GatherOp(OpConstructContext* context)
      : Operation(context), axis_(GetOptionalArg("axis", 0)) {}

  VexaStatus Run(OpContext*) override {
    const Tensor* params = Input(0);
    Tensor* output = Output(0);
    const index_t axis = ResolveAxis(axis_, params->dim_size());
    VEXA_REQUIRE(axis >= 0 && axis < params->dim_size(), "axis is out of bound: ", axis);
    const AxisSplit split = SplitAtAxis(params->shape(), axis);
    const std::span<const int32_t> indices = IntsOf(*Input(1));
    // All indices are checked before the output is touched, since the copy loop below uses them
    // unchecked. Negative indices are rejected, not counted from the end.
    for (const int32_t index : indices) {
      VEXA_REQUIRE(index >= 0 && index < split.extent, "index is out of bound: ", index);
    }

    Shape output_shape = WithoutAxis(params->shape(), axis);
    const Shape& index_shape = Input(1)->shape();
    // The index axes go where the removed axis was: params [4, 5, 6] with axis 1 and indices [2,
    // 3] give [4, 2, 3, 6].
    output_shape.insert(output_shape.begin() + axis, index_shape.begin(), index_shape.end());
    VEXA_RETURN_IF_ERROR(output->Resize(output_shape));
    // The elements are copied without conversion, so they keep their meaning only with the same
    // scale and zero point.
    output->SetScale(params->scale());
    output->SetZeroPoint(params->zero_point());

    const T* in = params->data<T>();
    T* out = output->mutable_data<T>();
    // The output is written front to back, because copy_n returns the end of each slice. A
    // repeated index simply copies its slice again.
    for (index_t block = 0; block < split.outer; ++block) {
      for (const int32_t index : indices) {
        out = std::copy_n(in + split.offset(block, index), split.inner, out);
      }
    }
    return VEXA_SUCCESS;
  }

 private:
  const int axis_;
};

// Repeats each axis as often as input 1 says.
class TileOp : public Operation {
 public:
  explicit TileOp(OpConstructContext* context)
      : Operation(context), has_data_format_(HasDataFormat(*this)) {}

  VexaStatus Run(OpContext*) override {
    const Tensor* input = Input(0);
    Tensor* output = Output(0);
    RequireRank(*Input(1), 1, "multiples");
    const Shape multiples = ToCpuOrder(IntsOf(*Input(1)), has_data_format_);
    VEXA_REQUIRE(input->dim_size() == std::ssize(multiples),
                 "multiples length must be the same as the dim_size of input", input->dim_size(),
                 " vs. ", multiples.size());
    Shape output_shape(multiples.size());
    // Each extent is multiplied by its own repeat count, so [2, 3] with multiples [2, 1] becomes
    // [4, 3].
    std::ranges::transform(input->shape(), multiples, output_shape.begin(), std::multiplies());
    VEXA_RETURN_IF_ERROR(output->Resize(output_shape));
    // Repeat writes at least one copy along each axis, even for a multiple of 0, so it must not
    // run when the output has no room.
    if (output->size() > 0) {
      Repeat(input->data<float>(), input->shape(), multiples, output->mutable_data<float>());
    }
    return VEXA_SUCCESS;
  }

 private:
  // Tiles the inner axes, then copies the result. Returns the end of what it wrote.
  static float* Repeat(const float* input, std::span<const index_t> shape,
                       std::span<const index_t> multiples, float* output) {
    // Once no remaining axis repeats, the rest is one contiguous copy. An empty list of multiples
    // also meets this condition, which ends the recursion below the last axis.
    if (std::ranges::count(multiples, 1) == std::ssize(multiples)) {
      return std::copy_n(input, ElementCount(shape), output);
    }
    const index_t inner = ElementCount(shape.subspan(1));
    float* end = output;
    for (index_t i = 0; i < shape[0]; ++i) {
      end = Repeat(input + i * inner, shape.subspan(1), multiples.subspan(1), end);
    }
    // The loop above has already written the first copy, so only multiples[0] - 1 more are
    // appended. The values 1, 2 with multiple 3 become 1, 2, then 1, 2, 1, 2 behind them.
    const index_t size = end - output;
    for (index_t copy = 1; copy < multiples[0]; ++copy) end = std::copy_n(output, size, end);
    return end;
  }

  const bool has_data_format_;
};

// Input 0 is a condition of one byte per element. With two more inputs it chooses between their
// elements or blocks. Alone it gives the coordinates of its true elements, one row for each.
class SelectOp : public Operation {
 public:
  using Operation::Operation;

  VexaStatus Run(OpContext* context) override {
    const std::span condition(Input(0)->data<uint8_t>(), Input(0)->size());
    // The number of inputs alone selects the mode.
    return InputSize() == 1 ? ListTrue(condition, Input(0)->shape()) : Choose(context, condition);
  }

 private:
  VexaStatus ListTrue(std::span<const uint8_t> condition, const Shape& shape) const {
    const index_t rank = std::ssize(shape);
    // Any nonzero byte counts as true. The count comes first because it sets the number of output
    // rows.
    const index_t count = std::ssize(condition) - std::ranges::count(condition, 0);
    VEXA_RETURN_IF_ERROR(Output(0)->Resize({count, rank}));
    float* row = Output(0)->mutable_data<float>();
    for (index_t i = 0; i < std::ssize(condition); ++i) {
      if (condition[i] == 0) continue;
      // The flat index is split from the last axis backwards. In shape [2, 3], element 5 gives 5 %
      // 3 = 2, then 5 / 3 = 1 and 1 % 2 = 1, so its row is 1, 2.
      for (index_t axis = rank - 1, rest = i; axis >= 0; rest /= shape[axis--]) {
        row[axis] = static_cast<float>(rest % shape[axis]);
      }
      row += rank;
    }
    return VEXA_SUCCESS;
  }

  VexaStatus Choose(OpContext* context, std::span<const uint8_t> condition) const {
    const Tensor* x = Input(1);
    const Tensor* y = Input(2);
    const index_t count = std::ssize(condition);
    VEXA_REQUIRE(x->size() >= count, "x_size should be bigger than condition_size");
    // One condition element governs x->size() / count consecutive values: a condition of 4 with x
    // of shape [4, 5] picks blocks of 5, and equal sizes pick single elements. An empty condition
    // gives 0, which avoids dividing by zero, and the next check then accepts only an empty x.
    const index_t block = count > 0 ? x->size() / count : 0;
    // The product exposes a remainder lost in the division: 10 values for 4 conditions give blocks
    // of 2, and 8 is not 10.
    VEXA_REQUIRE(block * count == x->size() && y->size() == x->size(), "x ", x->shape(), " and y ",
                 y->shape(), " do not suit the condition ", Input(0)->shape());
    VEXA_RETURN_IF_ERROR(Output(0)->Resize(x->shape()));

    const float* if_true = x->data<float>();
    const float* if_false = y->data<float>();
    float* out = Output(0)->mutable_data<float>();
    context->thread_pool()->ParallelFor(count, [&](index_t i) {
      std::copy_n((condition[i] != 0 ? if_true : if_false) + i * block, block, out + i * block);
    });
    return VEXA_SUCCESS;
  }
};

// Expands class indices, given as floats, along a new axis.
class OneHotOp : public Operation {
 public:
  explicit OneHotOp(OpConstructContext* context)
      : Operation(context),
        depth_(GetOptionalArg("depth", 0)),
        on_value_(GetOptionalArg("on_value", 1.0f)),
        off_value_(GetOptionalArg("off_value", 0.0f)),
        axis_(GetOptionalArg("axis", -1)) {
    VEXA_REQUIRE(depth_ > 0);
  }

  VexaStatus Run(OpContext*) override {
    const Tensor* input = Input(0);
    Tensor* output = Output(0);
    VEXA_REQUIRE(input->dim_size() < 100);
    // Only -1 stands for the end; the next check rejects other negative values. An axis equal to
    // the input's rank also appends the new axis.
    const index_t axis = axis_ == -1 ? input->dim_size() : axis_;
    VEXA_REQUIRE(axis >= 0 && axis <= input->dim_size());
    VEXA_RETURN_IF_ERROR(output->Resize(WithNewAxis(input->shape(), axis, depth_)));

    // The split is taken on the output shape, where the new axis exists. An input [2, 3] with axis
    // 1 and depth 4 gives [2, 4, 3], so outer is 2 and inner is 3.
    const AxisSplit split = SplitAtAxis(output->shape(), axis);
    const float* classes = input->data<float>();
    float* out = output->mutable_data<float>();
    for (index_t block = 0; block < split.outer; ++block, classes += split.inner) {
      // The same inner run of classes is read once for each hot value and moves on only with the
      // next block, while out advances on every pass.
      for (int hot = 0; hot < depth_; ++hot) {
        out = std::transform(classes, classes + split.inner, out, [&](float index) {
          // The comparison is exact, so a fractional class or one outside 0 to depth - 1 yields
          // only off values. With the default values, class 2 at depth 4 gives 0, 0, 1, 0.
          return index == static_cast<float>(hot) ? on_value_ : off_value_;
        });
      }
    }
    return VEXA_SUCCESS;
  }

 private:
  const int depth_;
  const float on_value_;
  const float off_value_;
  const int axis_;  // -1: a new last axis
};

}  // namespace

void RegisterGather(OpRegistry* registry) {
  registry->Register<GatherOp<float>>("Gather");
  // Gather only copies elements and does no arithmetic on them, so the same template serves half
  // values.
  registry->Register<GatherOp<half>>("Gather", RT_CPU, DT_FLOAT16);
}

void RegisterTile(OpRegistry* registry) { registry->Register<TileOp>("Tile"); }

void RegisterSelect(OpRegistry* registry) { registry->Register<SelectOp>("Select"); }

void RegisterOneHot(OpRegistry* registry) { registry->Register<OneHotOp>("OneHot"); }

}  // namespace vexa::ops
