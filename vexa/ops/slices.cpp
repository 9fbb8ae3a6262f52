// The operators that copy out an evenly spaced range of each axis.
#include <algorithm>
#include <bit>

#include "vexa/core/registry/ops_registry.h"
#include "vexa/ops/common/axes.h"
#include "vexa/ops/common/output_shapes.h"

namespace vexa::ops {
namespace {

struct AxisRange {
  index_t begin, count;
  index_t step = 1;
};

// One range per axis.
using Window = std::vector<AxisRange>;

Window WholeOf(const Tensor& tensor) {
  Window window;
  for (const index_t extent : tensor.shape()) window.push_back({0, extent});
  return window;
}

bool IsWhole(const AxisRange& range, index_t extent) {
  return range.begin == 0 && range.count == extent && range.step == 1;
}

// Copies the longest contiguous runs that there are, and returns the end of what it wrote.
template <typename T>
T* CopyRanges(const T* input, std::span<const index_t> shape, std::span<const AxisRange> window,
              T* output) {
  if (window.empty()) return std::copy_n(input, 1, output);  // a scalar
  const auto [begin, count, step] = window.front();
  shape = shape.subspan(1);
  window = window.subspan(1);
  const index_t inner = ElementCount(shape);
  const bool inner_is_whole = std::ranges::equal(window, shape, IsWhole);
  if (inner_is_whole && step == 1) return std::copy_n(input + begin * inner, count * inner, output);
  for (index_t i = 0; i < count; ++i) {
    const T* block = input + (begin + i * step) * inner;
    output = inner_is_whole ? std::copy_n(block, inner, output)
                            : CopyRanges(block, shape, window, output);
  }
  return output;
}

template <typename T = float>
VexaStatus CopyWindow(const Tensor* input, const Window& window, const Shape& output_shape,
                      Tensor* output) {
  VEXA_RETURN_IF_ERROR(output->Resize(output_shape));
  CopyRanges(input->data<T>(), input->shape(), window, output->mutable_data<T>());
  return VEXA_SUCCESS;
}

// Cuts input 0 down to the shape of input 1.
class CropOp : public Operation {
 public:
  explicit CropOp(OpConstructContext* context)
      : Operation(context),
        offset_(ToCpuOrder(GetRepeatedArgs<int>("offset"), HasDataFormat(*this))) {
    VEXA_REQUIRE(offset_.size() == 4, "Crop takes inputs of four axes, and an offset for each.");
  }

  VexaStatus Run(OpContext*) override {
    VEXA_REQUIRE(inputs_.size() == 2, "Crop op needs two inputs.");
    const Shape shape = CroppedShape(*Input(0), *Input(1), offset_);
    Window window;
    for (size_t axis = 0; axis < shape.size(); ++axis) {
      window.push_back({std::max<index_t>(offset_[axis], 0), shape[axis]});
    }
    return CopyWindow(Input(0), window, shape, Output(0));
  }

 private:
  const Shape offset_;  // a negative one keeps its axis whole
};

// Where a walk with a step that is not 0 may start or stop on an axis of `extent` elements, from a
// bound that counts from the end when it is negative: clamped to the axis, which a backward walk
// may leave at -1, before its first element.
index_t ClampedBound(index_t bound, index_t step, index_t extent) {
  const bool forward = step > 0;
  return std::clamp(bound < 0 ? bound + extent : bound, forward ? index_t{0} : index_t{-1},
                    forward ? extent : extent - 1);
}

// The elements from `start` up to `end`, both clamped, that a walk with `step` visits; a negative
// step walks backwards.
AxisRange RangeBetween(index_t start, index_t end, index_t step) {
  const index_t distance = std::max<index_t>(step > 0 ? end - start : start - end, 0);
  return {start, RoundUpDiv(distance, std::abs(step)), step};
}

// [start, end) of an axis of `extent` elements, as `ClampedBound` reads them.
AxisRange SteppedRange(index_t start, index_t end, index_t step, index_t extent) {
  return RangeBetween(ClampedBound(start, step, extent), ClampedBound(end, step, extent), step);
}

// Resolves negative axes against the rank. Each axis must lie in the tensor and be named once.
Shape DistinctAxes(std::span<const int32_t> axes, index_t rank, std::string_view out_of_range) {
  Shape resolved;
  for (const int32_t axis : axes) {
    const index_t resolved_axis = ResolveAxis(axis, rank);
    VEXA_REQUIRE(resolved_axis >= 0 && resolved_axis < rank, out_of_range);
    VEXA_REQUIRE(std::ranges::find(resolved, resolved_axis) == resolved.end(), "The axis ", axis,
                 " is named more than once.");
    resolved.push_back(resolved_axis);
  }
  return resolved;
}

Shape ExtentsOf(const Window& window) {
  Shape extents;
  for (const AxisRange& range : window) extents.push_back(range.count);
  return extents;
}

// Reverses every axis that input 1 names.
class ReverseOp : public Operation {
 public:
  using Operation::Operation;

  VexaStatus Run(OpContext*) override {
    const Tensor* input = Input(0);
    VEXA_REQUIRE(Input(1)->dim_size() == 1, "The axes to reverse should be a list.");
    const Shape axes = DistinctAxes(IntsOf(*Input(1)), input->dim_size(),
                                    "axis must be in the range [-rank(input), rank(input))");
    Window window = WholeOf(*input);
    for (const index_t axis : axes) window[axis] = {input->dim(axis) - 1, input->dim(axis), -1};
    return CopyWindow(input, window, input->shape(), Output(0));
  }
};

// Keeps a stepped range of each axis that it names, as `SteppedRange` makes it. No named axis may
// come out empty.
class SliceOp : public Operation {
 public:
  explicit SliceOp(OpConstructContext* context)
      : Operation(context),
        axes_(GetRepeatedArgs<int>("axes")),
        starts_(GetRepeatedArgs<int>("starts")),
        ends_(GetRepeatedArgs<int>("ends")) {}

  VexaStatus Run(OpContext*) override {
    const Tensor* input = Input(0);
    const index_t rank = input->dim_size();
    VEXA_REQUIRE(rank >= 1, "The input dim size should >= 1.");
    const Request request = Checked(InputSize() < 2 ? FromArguments() : FromInputs());
    const Shape axes = DistinctAxes(request.axes, rank, "The axes are out of bounds.");

    Window window = WholeOf(*input);
    for (size_t i = 0; i < axes.size(); ++i) {
      window[axes[i]] =
          SteppedRange(request.starts[i], request.ends[i], request.steps[i], input->dim(axes[i]));
      VEXA_REQUIRE(window[axes[i]].count > 0,
                   "The starts and ends are out of bounds: ", operator_def_->name());
    }
    return CopyWindow(input, window, ExtentsOf(window), Output(0));
  }

 private:
  // One entry per named axis in each list.
  struct Request {
    std::vector<int32_t> starts, ends, axes, steps;
  };

  // The arguments take no steps.
  Request FromArguments() const {
    return {starts_, ends_, axes_, std::vector<int32_t>(starts_.size(), 1)};
  }

  Request FromInputs() const {
    VEXA_REQUIRE(InputSize() >= 4, "The starts/ends/axes are required.");
    const auto list = [this](size_t index) {
      const std::span<const int32_t> values = IntsOf(*Input(index));
      return std::vector<int32_t>(values.begin(), values.end());
    };
    Request request = {list(1), list(2), list(3), {}};
    request.steps = InputSize() > 4 ? list(4) : std::vector<int32_t>(request.starts.size(), 1);
    return request;
  }

  Request Checked(Request request) const {
    const size_t axes = request.axes.size();
    VEXA_REQUIRE(request.starts.size() == axes && request.ends.size() == axes &&
                     request.steps.size() == axes,
                 "The starts, ends, axes and steps should have one entry per axis: ",
                 operator_def_->name(), ", ", request.starts.size(), ", ", request.ends.size(),
                 ", ", axes, ", ", request.steps.size());
    VEXA_REQUIRE(std::ranges::count(request.steps, 0) == 0,
                 "The steps should not be 0: ", operator_def_->name());
    return request;
  }

  const std::vector<int> axes_;
  const std::vector<int> starts_;
  const std::vector<int> ends_;
};

// Inputs 1 to 3 hold the begin, the end and, optionally, the stride of each axis; axes beyond them
// stay whole. An entry of the ellipsis mask stands for as many whole axes as the other entries
// leave, and one of the new-axis mask makes an axis of extent 1 in the output. With "slice",
// input 2 holds sizes instead and there are no strides.
template <typename T>
class StridedSliceOp : public Operation {
 public:
  explicit StridedSliceOp(OpConstructContext* context)
      : Operation(context),
        masks_{.begin = GetOptionalArg("begin_mask", 0),
               .end = GetOptionalArg("end_mask", 0),
               .shrink_axis = GetOptionalArg("shrink_axis_mask", 0)},
        ellipsis_mask_(GetOptionalArg("ellipsis_mask", 0)),
        new_axis_mask_(GetOptionalArg("new_axis_mask", 0)),
        is_slice_(GetOptionalArg("slice", false)),
        has_data_format_(HasDataFormat(*this)) {
    VEXA_REQUIRE(!is_slice_ || (ellipsis_mask_ == 0 && new_axis_mask_ == 0),
                 "A slice of sizes takes no ellipsis_mask and no new_axis_mask.");
  }

  VexaStatus Run(OpContext*) override {
    const Tensor* input = Input(0);
    const index_t rank = input->dim_size();
    VEXA_REQUIRE(input->size() > 0 && rank > 0 && rank <= kMaxRank,
                 "The input size should larger than 0. And input dims should be an integer in "
                 "(0, 5].");
    const bool reordered = has_data_format_ && rank == 4;
    VEXA_REQUIRE(!reordered || new_axis_mask_ == 0,
                 "A new axis has no place among axes that are given in another order.");
    const AxisEntries expanded = Expanded(ReadLists(), rank);
    const Lists& lists = expanded.lists;

    Window window;
    Shape shape;
    for (index_t axis = 0; axis < rank; ++axis) {
      shape.insert(shape.end(), expanded.new_axes_before[axis], 1);
      const size_t entry = reordered ? kNhwcToNchw[axis] : axis;
      const index_t extent = input->dim(axis);
      const Bounds bounds =
          entry < lists.begins.size()
              ? Bounds{lists.begins[entry], lists.ends[entry], lists.strides[entry]}
              : Bounds{0, extent, 1};
      if (!is_slice_ && HasBit(expanded.masks.shrink_axis, entry)) {
        window.push_back(SingleIndex(axis, bounds.begin, extent));
        continue;
      }
      window.push_back(is_slice_ ? SizedRange(axis, bounds.begin, bounds.end, extent)
                                 : StridedRange(expanded.masks, entry, bounds, extent));
      VEXA_REQUIRE(window.back().count > 0, "Expected output_shape[", shape.size(),
                   "] larger than 0, but got ", window.back().count);
      shape.push_back(window.back().count);
    }
    shape.insert(shape.end(), expanded.new_axes_before[rank], 1);
    return CopyWindow<T>(input, window, shape, Output(0));
  }

 private:
  static constexpr index_t kMaxRank = 5;

  // Of equal length, in the model's order of axes.
  struct Lists {
    Shape begins, ends, strides;
  };

  // One bit per entry of the lists.
  struct Masks {
    int begin;        // from the very beginning
    int end;          // to the very end
    int shrink_axis;  // one index, and the axis is dropped
  };

  // Lists with one entry per axis of the input, as far as they reach, and the new axes of the
  // output apart from them.
  struct AxisEntries {
    Lists lists;
    Masks masks;
    std::vector<index_t> new_axes_before;  // each axis of the input, and then the end
  };

  struct Bounds {
    index_t begin, end, stride;
  };

  static bool HasBit(int mask, size_t bit) {
    return bit < 32 && (static_cast<unsigned>(mask) >> bit & 1) != 0;
  }

  Lists ReadLists() const {
    const auto read = [this](size_t index) {
      VEXA_REQUIRE(Input(index)->dim_size() == 1,
                   "Expected begin, end, and strides to be 1D tensor");
      return ToShape(IntsOf(*Input(index)));
    };
    const Shape begins = read(1);
    const Shape ends = read(2);
    const Shape strides = InputSize() > 3 && !is_slice_ ? read(3) : Shape(begins.size(), 1);
    VEXA_REQUIRE(
        !is_slice_ || (std::ssize(begins) == Input(0)->dim_size() && ends.size() == begins.size()),
        "In slice, begin and size elements num should be equal");
    VEXA_REQUIRE(begins.size() == ends.size() && ends.size() == strides.size(),
                 "In strided_slice, expected begin, end, and strides to be equal size tensors");
    VEXA_REQUIRE(std::ranges::count(strides, 0) == 0, "strides data cannot be 0!");
    return {begins, ends, strides};
  }

  static AxisRange SingleIndex(index_t axis, index_t index, index_t extent) {
    if (index < 0) index += extent;
    VEXA_REQUIRE(index >= 0 && index < extent, "slice begin indice of dimension '", axis,
                 "': ", index, ", is out of bound");
    return {index, 1};
  }

  // A size of -1 takes the rest of the axis.
  static AxisRange SizedRange(index_t axis, index_t begin, index_t size, index_t extent) {
    if (size == -1) size = extent - begin;
    VEXA_REQUIRE(0 <= begin && begin <= extent, "In Slice, expected begin[", axis, "] in [0, ",
                 extent, "], but got ", begin);
    VEXA_REQUIRE(0 <= size && begin + size <= extent, "In Slice, expected size[", axis, "] in [0, ",
                 extent - begin, "], but got", size);
    return {begin, size};
  }

  // The lists as given, with the ellipsis spelt out as whole axes and the new axes taken out.
  // Mask bits beyond the lists then have no axis left to apply to.
  AxisEntries Expanded(const Lists& given, index_t rank) const {
    AxisEntries expanded = {given, masks_, std::vector<index_t>(rank + 1, 0)};
    if (ellipsis_mask_ == 0 && new_axis_mask_ == 0) return expanded;

    expanded.lists = {};
    expanded.masks = {};
    // Entries beyond the input's axes are cut, as without the masks.
    const auto add = [&expanded, rank](Bounds bounds, bool from_beginning, bool to_end,
                                       bool shrink) {
      Lists& lists = expanded.lists;
      if (std::ssize(lists.begins) == rank) return;
      const int bit = 1 << lists.begins.size();
      lists.begins.push_back(bounds.begin);
      lists.ends.push_back(bounds.end);
      lists.strides.push_back(bounds.stride);
      if (from_beginning) expanded.masks.begin |= bit;
      if (to_end) expanded.masks.end |= bit;
      if (shrink) expanded.masks.shrink_axis |= bit;
    };
    const size_t entries = given.begins.size();
    VEXA_REQUIRE(std::popcount(static_cast<unsigned>(ellipsis_mask_) & LowBits(entries)) <= 1,
                 "Only one entry may be an ellipsis.");
    for (size_t entry = 0; entry < entries; ++entry) {
      const index_t axes = std::ssize(expanded.lists.begins);
      if (HasBit(ellipsis_mask_, entry)) {
        for (index_t axis = axes; axis < rank - AxesNamedAfter(entry, entries); ++axis) {
          add({0, 0, 1}, true, true, false);
        }
      } else if (HasBit(new_axis_mask_, entry)) {
        ++expanded.new_axes_before[axes];
      } else {
        add({given.begins[entry], given.ends[entry], given.strides[entry]},
            HasBit(masks_.begin, entry), HasBit(masks_.end, entry),
            HasBit(masks_.shrink_axis, entry));
      }
    }
    return expanded;
  }

  // The entries after this one that stand for one axis of the input each.
  index_t AxesNamedAfter(size_t entry, size_t entries) const {
    index_t count = 0;
    for (size_t later = entry + 1; later < entries; ++later) {
      count += !HasBit(ellipsis_mask_, later) && !HasBit(new_axis_mask_, later);
    }
    return count;
  }

  static unsigned LowBits(size_t count) { return count >= 32 ? ~0u : (1u << count) - 1; }

  // Negative bounds count from the end, and all are clamped to the axis.
  static AxisRange StridedRange(const Masks& masks, size_t entry, Bounds bounds, index_t extent) {
    const bool forward = bounds.stride > 0;
    const index_t first = forward ? 0 : extent - 1, past_last = forward ? extent : -1;
    const index_t begin =
        HasBit(masks.begin, entry) ? first : ClampedBound(bounds.begin, bounds.stride, extent);
    const index_t end =
        HasBit(masks.end, entry) ? past_last : ClampedBound(bounds.end, bounds.stride, extent);
    return RangeBetween(begin, end, bounds.stride);
  }

  const Masks masks_;
  const int ellipsis_mask_;  // whole axes, as many as the other entries leave
  const int new_axis_mask_;  // an axis of extent 1 in the output
  const bool is_slice_;
  const bool has_data_format_;
};

}  // namespace

void RegisterCrop(OpRegistry* registry) { registry->Register<CropOp>("Crop"); }

void RegisterReverse(OpRegistry* registry) { registry->Register<ReverseOp>("Reverse"); }

void RegisterSlice(OpRegistry* registry) { registry->Register<SliceOp>("Slice"); }

void RegisterStridedSlice(OpRegistry* registry) {
  registry->Register<StridedSliceOp<float>>("StridedSlice");
  registry->Register<StridedSliceOp<int32_t>>("StridedSlice", RT_CPU, DT_INT32);
}

}  // namespace vexa::ops
