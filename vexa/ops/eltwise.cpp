// Combines two tensors, or a tensor and a scalar, element by element.
#include <algorithm>

#include "platform/arm_arithmetic.h"
#include "vexa/core/registry/ops_registry.h"
#include "vexa/ops/common/eltwise_loops.h"

namespace vexa::ops {
namespace {

template <typename T>
struct Operand {
  const T* data;  // null if there are no elements
  Shape shape;

  index_t rank() const { return std::ssize(shape); }
  index_t size() const { return ElementCount(shape); }
};

// The shape with extents of 1 in front, up to the rank.
Shape WithRank(Shape shape, size_t rank) {
  // The rank must not be below the shape's own, since the unsigned difference would wrap around.
  shape.insert(shape.begin(), rank - shape.size(), 1);
  return shape;
}

// What two shapes of one rank broadcast to. Refuses them with `complaint` if they do not.
Shape BroadcastShape(const Shape& larger, const Shape& smaller, const char* complaint) {
  Shape shape = WithRank(smaller, larger.size());
  for (size_t i = 0; i < shape.size(); ++i) {
    VEXA_REQUIRE(larger[i] == shape[i] || larger[i] == 1 || shape[i] == 1, complaint,
                 ", input0 shape: ", larger, ", input1 shape: ", smaller);
    // An extent of 1 gives way on either side: [2, 1, 4] and [3, 1] become [2, 3, 4].
    if (shape[i] == 1) shape[i] = larger[i];
  }
  return shape;
}

template <typename T>
class EltwiseOp : public Operation {
 public:
  explicit EltwiseOp(OpConstructContext* context)
      : Operation(context),
        args_(ReadEltwiseArgs(*this)),
        has_data_format_(GetOptionalArg("has_data_format", 0) != 0),
        is_fallback_(GetOptionalArg(IsFallbackTagName(), 0) != 0) {
    if constexpr (std::is_integral_v<T>) {
      scalar_ = platform::arm_cast<T>(args_.scalar_input);
    } else {
      scalar_ = args_.scalar_input;
    }
  }

  VexaStatus Run(OpContext* context) override {
    const Tensor* second = SecondEltwiseInput(*this);
    Operand<T> larger = OperandOf(*Input(0));
    // The scalar has the empty shape, hence rank 0, and its pointer leads into this operator.
    Operand<T> smaller = second != nullptr ? OperandOf(*second) : Operand<T>{&scalar_, {}};
    bool swapped = args_.scalar_input_index == 0;
    // Rank counts before size: a [100] and a [2, 3] change places, though the first has more
    // elements. The flag is flipped along with them, because the order matters to operations such
    // as subtraction.
    if (std::pair(larger.rank(), larger.size()) < std::pair(smaller.rank(), smaller.size())) {
      std::swap(larger, smaller);
      swapped = !swapped;
    }
    // Beside a 4-D tensor without a layout, a matrix or a cube lines up with the leading axes.
    if (!has_data_format_ && larger.rank() == 4 && smaller.rank() >= 2) smaller.shape.resize(4, 1);

    const Shape output_shape = OutputShape(larger.shape, smaller.shape);
    Tensor* output = Output(0);
    VEXA_RETURN_IF_ERROR(output->Resize(output_shape));
    // An operand without elements makes the output empty too, so its null pointer never reaches a
    // loop.
    if (output->size() > 0) {
      Compute({context->thread_pool(), args_, larger.data, smaller.data, swapped,
               output->mutable_data<T>()},
              larger.shape, smaller.shape, output_shape);
    }
    return VEXA_SUCCESS;
  }

 private:
  static Operand<T> OperandOf(const Tensor& tensor) {
    return {tensor.size() > 0 ? tensor.data<T>() : nullptr, tensor.shape()};
  }

  bool IsNchw(const Shape& shape) const { return has_data_format_ && shape.size() == 4; }

  Shape OutputShape(const Shape& larger, const Shape& smaller) const {
    if (!IsNchw(larger)) {
      VEXA_REQUIRE(!(has_data_format_ && is_fallback_),
                   "If the op is fallback to CPU and has data format, input0's rank should be 4.");
      return BroadcastShape(larger, smaller,
                            "Element-Wise op only support tail dimensions broadcast");
    }
    if (smaller.size() == 4) return BroadcastShape(larger, smaller, "Only support broadcast dim 1");
    // A vector goes with the channels here, not with the last axis: beside [2, 8, 5, 5] an [8] is
    // accepted and a [5] refused.
    VEXA_REQUIRE(smaller.empty() || smaller == Shape{larger[1]},
                 "Only support broadcast channel dimension, input0 shape: ", larger,
                 ", input1 shape: ", smaller, ", op name: ", debug_def().name());
    return larger;
  }

  // Takes the simplest loop that fits.
  void Compute(const EltwiseLoops<T>& loops, const Shape& larger, const Shape& smaller,
               const Shape& output) const {
    const index_t count = ElementCount(larger), smaller_count = ElementCount(smaller);
    const Shape aligned = WithRank(smaller, larger.size());
    // Has to come before the tail test: beside [2, 8, 8, 8] a vector of 8 would pass that one too,
    // and would be laid along the width.
    if (IsNchw(larger) && smaller.size() == 1) {
      loops.PerChannel(larger);
    } else if (aligned == larger) {
      loops.SameShape(count);
    } else if (smaller_count == 1) {
      loops.WithScalar(count);
    } else if (std::equal(smaller.rbegin(), smaller.rend(), larger.rbegin())) {
      // For [2, 3, 4] and [3, 4] this is 2 runs of 12 elements. A [1, 3, 4] does not get here, as
      // its leading 1 differs from the 2, and takes the general loop.
      loops.TailBroadcast(count / smaller_count, smaller_count);
    } else {
      loops.GeneralBroadcast(larger, aligned, output);
    }
  }

  const EltwiseArgs args_;
  const bool has_data_format_;
  const bool is_fallback_;
  // Already in the tensors' element type. It is a member because `Run` hands out its address.
  T scalar_;
};

}  // namespace

void RegisterEltwise(OpRegistry* registry) {
  registry->Register<EltwiseOp<float>>("Eltwise", RT_CPU, DT_FLOAT);
  registry->Register<EltwiseOp<int32_t>>("Eltwise", RT_CPU, DT_INT32);
}

}  // namespace vexa::ops
