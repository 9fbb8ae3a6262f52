#include <array>
#include <utility>

#include "vexa/core/registry/ops_registry.h"
#include "vexa/ops/common/axes.h"
#include "vexa/ops/common/reduce_base.h"

namespace vexa::ops {
namespace {

// Neighbouring axes that are all reduced or all kept.
struct Segment {
  index_t extent = 1;
  index_t stride = 0;
};

// The input as two kept segments, the outer first, and two reduced ones in the order in which a
// group visits them.
struct ReduceView {
  std::array<Segment, 2> kept, reduced;

  index_t group_size() const { return reduced[0].extent * reduced[1].extent; }
};

// Axes of extent 1 are skipped, so that they part no segments.
ReduceView Simplify(const Shape& shape, const std::vector<bool>& is_reduced) {
  Shape extents;
  bool reduce_first_axis = true;
  bool last_is_reduced = false;
  for (size_t axis = 0; axis < shape.size(); ++axis) {
    if (shape[axis] == 1) continue;
    if (extents.empty()) reduce_first_axis = is_reduced[axis];
    if (extents.empty() || is_reduced[axis] != last_is_reduced) extents.push_back(1);
    extents.back() *= shape[axis];
    last_is_reduced = is_reduced[axis];
  }
  VEXA_REQUIRE(extents.size() <= 4, "not implemented in vexa, data reshape size: ", extents.size(),
               ", reduce first axis: ", reduce_first_axis);

  ReduceView view;
  for (size_t i = 0; i < extents.size(); ++i) {
    const bool reduced = (i % 2 == 0) == reduce_first_axis;
    (reduced ? view.reduced : view.kept)[i / 2] = {extents[i], SplitAtAxis(extents, i).inner};
  }
  // Where the view begins with a reduced segment, the later one is the outer loop of a group.
  if (reduce_first_axis) std::swap(view.reduced[0], view.reduced[1]);
  return view;
}

// Integer sums and products wrap.
template <typename T>
using Wrapping = std::conditional_t<std::is_integral_v<T>, uint32_t, T>;

template <typename T, typename Result, typename Combine>
T Fold(const T* group, const ReduceView& view, Result result, Combine combine) {
  const auto [outer, inner] = view.reduced;
  for (index_t i = 0; i < outer.extent; ++i) {
    for (index_t j = 0; j < inner.extent; ++j) {
      result = combine(result, static_cast<Result>(group[i * outer.stride + j * inner.stride]));
    }
  }
  return static_cast<T>(result);
}

template <typename T>
T ReduceGroup(ReduceType type, const T* group, const ReduceView& view) {
  switch (type) {
    case ReduceType::MEAN:
      return ReduceGroup(ReduceType::SUM, group, view) / static_cast<T>(view.group_size());
    case ReduceType::MIN:
      return Fold(group, view, *group, [](T least, T x) { return x < least ? x : least; });
    case ReduceType::MAX:
      return Fold(group, view, *group, [](T most, T x) { return most < x ? x : most; });
    case ReduceType::PROD:
      return Fold(group, view, Wrapping<T>{1}, std::multiplies());
    case ReduceType::SUM:
      return Fold(group, view, Wrapping<T>{0}, std::plus());
  }
  VEXA_REFUSE(kUnsupported);
}

template <typename T>
class ReduceOp : public ReduceOpBase {
 public:
  explicit ReduceOp(OpConstructContext* context)
      : ReduceOpBase(context), has_data_format_(HasDataFormat(*this)) {}

  VexaStatus Run(OpContext* context) override {
    Validate();
    const Tensor* input = Input(0);
    Tensor* output = Output(0);
    const std::vector<bool> is_reduced = ReducedAxes(input->dim_size());
    const ReduceView view = Simplify(input->shape(), is_reduced);
    VEXA_REQUIRE(view.group_size() > 0 || reduce_type_ >= ReduceType::PROD,
                 "There are no elements to reduce.");
    if (reduce_type_ != ReduceType::SUM) {
      output->SetScale(input->scale());
      output->SetZeroPoint(input->zero_point());
    }
    VEXA_RETURN_IF_ERROR(output->Resize(OutputShape(input->shape(), is_reduced)));

    const T* in = input->data<T>();
    T* out = output->mutable_data<T>();
    const Segment outer = view.kept[0];
    const Segment inner = view.kept[1];
    context->thread_pool()->ParallelFor(outer.extent, inner.extent, [&](index_t i, index_t j) {
      const T* group = in + i * outer.stride + j * inner.stride;
      out[i * inner.extent + j] = ReduceGroup(reduce_type_, group, view);
    });
    return VEXA_SUCCESS;
  }

 private:
  std::vector<bool> ReducedAxes(index_t rank) const {
    std::vector<bool> is_reduced(rank, axis_.empty());
    for (const int axis : axis_) {
      is_reduced[ToCpuAxis(ResolveAxis(axis, rank), rank, has_data_format_)] = true;
    }
    return is_reduced;
  }

  Shape OutputShape(const Shape& input_shape, const std::vector<bool>& is_reduced) const {
    Shape shape;
    for (size_t axis = 0; axis < input_shape.size(); ++axis) {
      if (!is_reduced[axis] || keep_dims_)
        shape.push_back(is_reduced[axis] ? 1 : input_shape[axis]);
    }
    return shape;
  }

  const bool has_data_format_;
};

}  // namespace

void RegisterReduce(OpRegistry* registry) {
  registry->Register<ReduceOp<float>>("Reduce");
  registry->Register<ReduceOp<int32_t>>("Reduce", RT_CPU, DT_INT32);
}

}  // namespace vexa::ops
