#include <algorithm>
#include <array>
#include <numeric>
#include <span>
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

index_t TotalExtent(std::span<const Segment> segments) {
  return std::accumulate(segments.begin(), segments.end(), index_t{1},
                         [](index_t total, Segment segment) { return total * segment.extent; });
}

// The input as alternating kept and reduced segments, each list in the order of the axes.
struct Segments {
  std::vector<Segment> kept, reduced;
  bool reduce_first_axis = true;

  size_t size() const { return kept.size() + reduced.size(); }
  index_t group_size() const { return TotalExtent(reduced); }
};

// Axes of extent 1 are skipped, so that they part no segments.
Segments Simplify(const Shape& shape, const std::vector<bool>& is_reduced) {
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

  Segments segments;
  segments.reduce_first_axis = reduce_first_axis;
  for (size_t i = 0; i < extents.size(); ++i) {
    const bool reduced = (i % 2 == 0) == reduce_first_axis;
    (reduced ? segments.reduced : segments.kept)
        .push_back({extents[i], SplitAtAxis(extents, i).inner});
  }
  return segments;
}

// A view of at most four segments, which most models have: two kept ones, the outer first, and
// two reduced ones in the order in which a group visits them. A missing segment has extent 1. The
// pool shares out the output in two dimensions.
class FewSegments {
 public:
  explicit FewSegments(const Segments& segments) {
    std::ranges::copy(segments.kept, kept_.begin());
    std::ranges::copy(segments.reduced, reduced_.begin());
    // Where the view begins with a reduced segment, the later one is the outer loop of a group.
    if (segments.reduce_first_axis) std::swap(reduced_[0], reduced_[1]);
  }

  index_t group_size() const { return reduced_[0].extent * reduced_[1].extent; }

  // Calls body(output index, where its group starts in the input) for every output element.
  template <typename Body>
  void ForEachGroup(utils::ThreadPool* pool, const Body& body) const {
    const auto [outer, inner] = kept_;
    pool->ParallelFor(outer.extent, inner.extent, [&](index_t i, index_t j) {
      body(i * inner.extent + j, i * outer.stride + j * inner.stride);
    });
  }

  // Calls visit(offset from the group's start) for every element of a group, in visiting order.
  template <typename Visit>
  void ForEachInGroup(const Visit& visit) const {
    const auto [outer, inner] = reduced_;
    for (index_t i = 0; i < outer.extent; ++i) {
      for (index_t j = 0; j < inner.extent; ++j) visit(i * outer.stride + j * inner.stride);
    }
  }

 private:
  std::array<Segment, 2> kept_, reduced_;
};

// A view of any number of segments. A group is visited in the row-major order of its reduced
// indices, the earliest reduced segment outermost. The pool shares out the output element by
// element.
class ManySegments {
 public:
  explicit ManySegments(const Segments& segments)
      : kept_(segments.kept), reduced_(segments.reduced) {}

  index_t group_size() const { return TotalExtent(reduced_); }

  template <typename Body>
  void ForEachGroup(utils::ThreadPool* pool, const Body& body) const {
    pool->ParallelFor(TotalExtent(kept_),
                      [&](index_t output) { body(output, GroupStart(output)); });
  }

  template <typename Visit>
  void ForEachInGroup(const Visit& visit) const {
    VisitRowMajor(reduced_, 0, visit);
  }

 private:
  // The output is row-major over the kept segments.
  index_t GroupStart(index_t output) const {
    index_t start = 0;
    for (auto kept = kept_.rbegin(); kept != kept_.rend(); ++kept) {
      start += output % kept->extent * kept->stride;
      output /= kept->extent;
    }
    return start;
  }

  template <typename Visit>
  static void VisitRowMajor(std::span<const Segment> segments, index_t offset, const Visit& visit) {
    if (segments.empty()) return visit(offset);
    const Segment outer = segments.front();
    for (index_t i = 0; i < outer.extent; ++i) {
      VisitRowMajor(segments.subspan(1), offset + i * outer.stride, visit);
    }
  }

  std::span<const Segment> kept_, reduced_;  // borrowed from the Segments
};

// Integer sums and products wrap.
template <typename T>
using Wrapping = std::conditional_t<std::is_integral_v<T>, uint32_t, T>;

template <typename T, typename View, typename Result, typename Combine>
T Fold(const T* group, const View& view, Result result, Combine combine) {
  view.ForEachInGroup(
      [&](index_t offset) { result = combine(result, static_cast<Result>(group[offset])); });
  return static_cast<T>(result);
}

template <typename T, typename View>
T ReduceGroup(ReduceType type, const T* group, const View& view) {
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
  VEXA_REFUSE("Unknown reduce type: ", static_cast<int32_t>(type));
}

template <typename T, typename View>
void ReduceGroups(utils::ThreadPool* pool, ReduceType type, const View& view, const T* in, T* out) {
  view.ForEachGroup(pool, [&](index_t output, index_t start) {
    out[output] = ReduceGroup(type, in + start, view);
  });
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
    const Segments segments = Simplify(input->shape(), is_reduced);
    VEXA_REQUIRE(segments.group_size() > 0 || reduce_type_ >= ReduceType::PROD,
                 "There are no elements to reduce.");
    if (reduce_type_ != ReduceType::SUM) {
      output->SetScale(input->scale());
      output->SetZeroPoint(input->zero_point());
    }
    VEXA_RETURN_IF_ERROR(output->Resize(OutputShape(input->shape(), is_reduced)));

    const T* in = input->data<T>();
    T* out = output->mutable_data<T>();
    utils::ThreadPool* pool = context->thread_pool();
    if (segments.size() <= 4) {
      ReduceGroups(pool, reduce_type_, FewSegments(segments), in, out);
    } else {
      ReduceGroups(pool, reduce_type_, ManySegments(segments), in, out);
    }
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
