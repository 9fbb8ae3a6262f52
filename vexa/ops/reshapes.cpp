// The operators that give their input another shape and leave its elements as they are.
#include "vexa/core/registry/ops_registry.h"
#include "vexa/ops/common/axes.h"
#include "vexa/ops/common/output_shapes.h"

namespace vexa::ops {
namespace {

// The output shares the input's buffer, whatever its type and its memory.
class ViewOp : public Operation {
 public:
  using Operation::Operation;

  // Output 0 is tied to input 0; -1 stands for no input.
  int InPlaceInputIndex(size_t output_index) const final { return output_index == 0 ? 0 : -1; }

  VexaStatus Run(OpContext*) final {
    // The shape is worked out before the output is touched, so the checks in ViewShape come ahead
    // of the sharing.
    Shape shape = ViewShape(*Input(0));
    Output(0)->ReuseTensorBuffer(*Input(0));
    Output(0)->SetShape(std::move(shape));
    return VEXA_SUCCESS;
  }

 private:
  // The result must have as many elements as the input, because it is laid over the same buffer.
  virtual Shape ViewShape(const Tensor& input) const = 0;
};

class IdentityOp : public ViewOp {
 public:
  using ViewOp::ViewOp;

 private:
  Shape ViewShape(const Tensor& input) const override { return input.shape(); }
};

class ExpandDimsOp : public ViewOp {
 public:
  explicit ExpandDimsOp(OpConstructContext* context)
      : ViewOp(context), axis_(GetOptionalArg("axis", 0)) {}

 private:
  Shape ViewShape(const Tensor& input) const override {
    // There is one more place for a new axis than there are axes, hence the rank plus 1 and the
    // inclusive bound below: axis 2 turns (2, 3) into (2, 3, 1).
    const index_t axis = ResolveAxis(axis_, input.dim_size() + 1);
    VEXA_REQUIRE(axis >= 0 && axis <= input.dim_size(), "axis is out of bound: ", axis);
    return WithNewAxis(input.shape(), axis, 1);
  }

  const int axis_;
};

class SqueezeOp : public ViewOp {
 public:
  explicit SqueezeOp(OpConstructContext* context)
      : ViewOp(context),
        axis_(GetRepeatedArgs<int>("axis")),
        images_are_nchw_(context->runtime()->GetRuntimeType() == RT_CPU && HasDataFormat(*this)) {}

 private:
  Shape ViewShape(const Tensor& input) const override {
    // The pair {1, 2} means height and width in NHWC, which are axes 2 and 3 of an NCHW image. So
    // (1, 8, 1, 1) becomes (1, 8); untranslated, it would become (1, 8, 1). Only this exact list
    // on a rank-4 input is translated.
    const bool names_image_axes =
        images_are_nchw_ && input.dim_size() == 4 && axis_ == std::vector{1, 2};
    const std::vector<int> axes = names_image_axes ? std::vector{2, 3} : axis_;
    Shape shape;
    for (index_t axis = 0; axis < input.dim_size(); ++axis) {
      // A named axis whose extent is not 1 stays, without an error.
      const bool may_go = axes.empty() || std::ranges::count(axes, axis) > 0;
      if (input.dim(axis) != 1 || !may_go) shape.push_back(input.dim(axis));
    }
    return shape;
  }

  const std::vector<int> axis_;  // those that may go; empty: all
  const bool images_are_nchw_;
};

// The shape is the argument "dim", or else input 1.
class ReshapeOp : public ViewOp {
 public:
  explicit ReshapeOp(OpConstructContext* context)
      : ViewOp(context),
        dim_(GetRepeatedArgs<int>("dim")),
        has_data_format_(HasDataFormat(*this)) {}

  // The elements are not touched, so only the shape needs to be mapped.
  VexaStatus Forward(OpContext* context) override {
    // The guard has to live until Run returns, since ViewShape reads the integers of input 1
    // there. With "dim" given, there is nothing to map.
    const Tensor::MappingGuard guard(dim_.empty() ? OptionalInput(1) : nullptr);
    return Run(context);
  }

 private:
  Shape ViewShape(const Tensor& input) const override {
    // A "dim" that is not empty wins, and input 1 is then not read.
    const std::span<const int32_t> requested = dim_.empty() ? IntsOf(*Input(1)) : dim_;
    return ReshapedShape(input, ToCpuOrder(requested, has_data_format_));
  }

  const std::vector<int> dim_;
  const bool has_data_format_;
};

// The target shape depends on input 1 as well, but only input 0 lends its buffer.
class NonlocalReshapeOp : public ViewOp {
 public:
  using ViewOp::ViewOp;

 private:
  Shape ViewShape(const Tensor& input) const override { return NonlocalShape(input, *Input(1)); }
};

// Inserts the axes one after the other, each into the shape that the ones before have made. It is
// the only operator here that copies.
template <typename T>
class UnsqueezeOp : public Operation {
 public:
  explicit UnsqueezeOp(OpConstructContext* context)
      : Operation(context), axis_(GetRepeatedArgs<int>("axis")) {
    // An empty list is refused at construction, so Run inserts at least one axis.
    VEXA_REQUIRE(!axis_.empty(), "Unsqueeze op should have axis values.");
  }

  VexaStatus Run(OpContext*) override {
    const Tensor* input = Input(0);
    Tensor* output = Output(0);
    Shape output_shape = input->shape();
    // The order counts, as each bound is tested against the shape so far. Axes {0, 3} turn (3, 4)
    // into (1, 3, 4) and then (1, 3, 4, 1), while {3, 0} fails at once because 3 exceeds the rank
    // of 2.
    for (const int axis : axis_) {
      VEXA_REQUIRE(axis >= 0, "axis's value should be non-negative.");
      VEXA_REQUIRE(axis <= std::ssize(output_shape), "axis is out of bound: ", axis);
      output_shape = WithNewAxis(output_shape, axis, 1);
    }
    VEXA_RETURN_IF_ERROR(output->Resize(output_shape));
    // Inserted axes have extent 1, so the input's element count fills the output exactly.
    std::copy_n(input->data<T>(), input->size(), output->mutable_data<T>());
    return VEXA_SUCCESS;
  }

 private:
  const std::vector<int> axis_;
};

// Suits operators that do not depend on the element type: one class is registered for the default
// type and for int32.
template <typename Op>
void RegisterForFloatAndInt(OpRegistry* registry, const std::string& op_type) {
  registry->Register<Op>(op_type);
  registry->Register<Op>(op_type, RT_CPU, DT_INT32);
}

}  // namespace

void RegisterIdentity(OpRegistry* registry) {
  RegisterForFloatAndInt<IdentityOp>(registry, "Identity");
  registry->Register<IdentityOp>("Identity", RT_OPENCL);
}

void RegisterExpandDims(OpRegistry* registry) {
  RegisterForFloatAndInt<ExpandDimsOp>(registry, "ExpandDims");
}

void RegisterSqueeze(OpRegistry* registry) {
  registry->Register<SqueezeOp>("Squeeze");
  registry->Register<SqueezeOp>("Squeeze", RT_OPENCL);
}

void RegisterReshape(OpRegistry* registry) {
  RegisterForFloatAndInt<ReshapeOp>(registry, "Reshape");
}

void RegisterNonlocalReshape(OpRegistry* registry) {
  RegisterForFloatAndInt<NonlocalReshapeOp>(registry, "NonlocalReshape");
}

// This operator copies typed elements, so each type needs its own instantiation, unlike the views
// above.
void RegisterUnsqueeze(OpRegistry* registry) {
  registry->Register<UnsqueezeOp<float>>("Unsqueeze");
  registry->Register<UnsqueezeOp<int32_t>>("Unsqueeze", RT_CPU, DT_INT32);
}

}  // namespace vexa::ops
