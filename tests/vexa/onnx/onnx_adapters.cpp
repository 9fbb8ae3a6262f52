/*
 * Translates ONNX operator test cases into calls of the engine's own operations. OnnxAdapters maps
 * an ONNX operator name to an adapter, which takes a case and returns an EngineCall with the
 * operation, its inputs and arguments, and where needed the output types and the allowed error.
 * Operators that differ only in a type or a default share a function that returns a configured
 * adapter. Some adapters reshape or permute the case's inputs and expected outputs in place, so
 * results must be compared with the case as it stands after the adapter has run.
 */
#include "tests/vexa/onnx/onnx_adapters.h"

#include <limits>
#include <numeric>

#include "vexa/ops/common/axes.h"
#include "vexa/ops/common/conv_pool_2d_base.h"
#include "vexa/ops/common/eltwise_type.h"
#include "vexa/ops/common/pad_base.h"
#include "vexa/ops/common/reduce_base.h"
#include "vexa/ops/common/resize_args.h"

namespace vexa::test {
namespace {

using enum ops::EltwiseType;
using ops::CoordinateMode;
using ops::PoolingType;
using ops::ReduceType;

constexpr float kOnnxEpsilon = 1e-5f;

TestTensor AsFloats(const TestTensor& tensor) { return Floats(tensor.shape, tensor.values()); }

TestTensor IntList(const Shape& list) {
  return Ints({std::ssize(list)}, {list.begin(), list.end()});
}

// Appends without looking for duplicates, so the two lists should not name the same argument.
Args operator+(Args args, const Args& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Keeps the batch and the channels. A line becomes an image of one row, and a volume a tall image.
void MakeImage(TestTensor& tensor) {
  // Needs at least three dimensions. All between the channels and the last one are multiplied into
  // the rows: {1, 3, 4, 5, 6} becomes {1, 3, 20, 6}, and {1, 3, 7} becomes {1, 3, 1, 7}.
  const Shape& shape = tensor.shape;
  const index_t rows = ElementCount(std::span(shape).subspan(2, shape.size() - 3));
  tensor.shape = {shape[0], shape[1], rows, shape.back()};
}

// The expected output is reshaped along with the input, because the engine's result will be an
// image too.
void MakeImages(OnnxCase& c) {
  MakeImage(c.inputs[0]);
  MakeImage(c.outputs[0]);
}

// Negative axes count from the end, so sorting has to wait until they are resolved: with rank 4,
// {-1, 0} becomes {3, 0} and then {0, 3}.
Shape AxesFromTheFront(Shape axes, index_t rank) {
  for (index_t& axis : axes) axis = ops::ResolveAxis(axis, rank);
  std::ranges::sort(axes);
  return axes;
}

// Element by element.

OnnxAdapter Same(const std::string& type, const Args& args = {}) {
  // The lambda captures copies, because it outlives the arguments of this call.
  return [=](OnnxCase& c) { return EngineCall{type, c.inputs, args}; };
}

OnnxAdapter Eltwise(ops::EltwiseType type, const Args& args = {}) {
  return [=](OnnxCase& c) {
    EngineCall call = {"Eltwise", c.inputs, args + Args{{"type", type}}};
    // Integer arithmetic is used only if the first and the last input are both int32. Otherwise
    // all inputs are converted to floats in the call, while the case keeps its own.
    if (c.inputs.front().dtype == DT_INT32 && c.inputs.back().dtype == DT_INT32) {
      call.args.emplace_back("T", DT_INT32);
    } else {
      std::ranges::transform(c.inputs, call.inputs.begin(), AsFloats);
    }
    return call;
  };
}

EngineCall Clip(OnnxCase& c) {
  constexpr float kHuge = std::numeric_limits<float>::max();
  // Each bound may be an attribute or an input. A missing one becomes the largest float of its
  // sign, which leaves finite values as they are.
  const std::vector bounds = {c.FloatOrInput("min", 1, -kHuge), c.FloatOrInput("max", 2, kHuge)};
  return {"Eltwise", {c.inputs[0]}, {{"type", CLIP}, {"coeff", bounds}}};
}

OnnxAdapter Activation(const std::string& name, float default_alpha = 0) {
  return [=](OnnxCase& c) {
    const float alpha = c.Float("alpha", default_alpha);
    // The same alpha goes out under two names, so that one adapter serves HARDSIGMOID as well as
    // the activations with a single coefficient.
    return EngineCall{"Activation",
                      c.inputs,
                      {{"activation", name},
                       {"activation_coefficient", alpha},
                       {"hardsigmoid_alpha", alpha},
                       {"hardsigmoid_beta", c.Float("beta", 0.5f)}}};
  };
}

EngineCall PRelu(OnnxCase& c) {
  MakeImages(c);
  const index_t channels = c.inputs[0].shape[1];
  std::vector<float> slopes = c.inputs[1].values();
  // A single slope is repeated for every channel; a list with one slope per channel stays as it
  // is.
  slopes.resize(channels, slopes[0]);
  return {"Activation", {c.inputs[0], Floats({channels}, slopes)}, {{"activation", "PRELU"}}};
}

EngineCall Cast(OnnxCase& c) {
  // The target type is taken from the expected output, and the final 0 allows no error.
  return {"Cast", c.inputs, {{"T", c.inputs[0].dtype}}, {c.outputs[0].dtype}, 0};
}

// Windows and matrices.

// A list for the height and the width; a line has the neutral value for its height.
Shape ForImage(const OnnxCase& c, const std::string& name, index_t neutral) {
  const Shape list = c.List(name, {neutral, neutral});
  // For a line, strides of {3} become {1, 3}, which leaves the single row alone.
  return list.size() == 1 ? Shape{neutral, list[0]} : list;
}

Args WindowArgs(const OnnxCase& c) {
  const Args args = {{"strides", ForImage(c, "strides", 1)},
                     {"dilations", ForImage(c, "dilations", 1)}};
  if (c.texts.contains("auto_pad")) return args + Args{{"padding", ops::SAME}};
  const Shape pads = c.List("pads", {0, 0});
  // ONNX lists all paddings at the start, then all at the end, while the engine takes one total
  // per dimension. For an image {1, 2, 3, 4} becomes {4, 6}; for a line {1, 2} becomes {0, 3}.
  const Shape totals =
      pads.size() == 2 ? Shape{0, pads[0] + pads[1]} : Shape{pads[0] + pads[2], pads[1] + pads[3]};
  return args + Args{{"padding_values", totals}};
}

EngineCall Conv(OnnxCase& c) {
  MakeImages(c);
  TestTensor& filter = c.inputs[1];
  MakeImage(filter);
  const index_t groups = c.Int("group", 1);
  if (groups == 1) return {"Conv2D", c.inputs, WindowArgs(c)};
  // Works for groups of one input channel, since that dimension is dropped. With 4 groups, a
  // filter of {8, 1, 3, 3} becomes {4, 2, 3, 3}, and the permutation then puts the multiplier
  // first: {2, 4, 3, 3}.
  filter.shape = {groups, filter.shape[0] / groups, filter.shape[2], filter.shape[3]};
  filter = Permuted(filter, {1, 0, 2, 3});
  return {"DepthwiseConv2d", c.inputs, WindowArgs(c)};
}

EngineCall ConvTranspose(OnnxCase& c) {
  MakeImages(c);
  MakeImage(c.inputs[1]);
  // ONNX stores the filter of a transposed convolution with the input channels first; the engine
  // wants the output channels first.
  c.inputs[1] = Permuted(c.inputs[1], {1, 0, 2, 3});
  if (c.texts.contains("auto_pad")) {
    // In this mode the output shape is an input of its own, in NHWC order. It goes in at index 2,
    // which moves a bias to index 3.
    c.inputs.insert(c.inputs.begin() + 2, IntList(TransposeShape(c.outputs[0].shape, kNchwToNhwc)));
    return {"Deconv2D", c.inputs, WindowArgs(c) + Args{{"framework_type", TENSORFLOW}}};
  }
  // Output padding takes back some of what is cropped at the end.
  if (c.ints.contains("output_padding")) {
    // The right side is evaluated first, so List can still fall back to zeros before the entry is
    // created. The change has to precede WindowArgs, which reads the pads again.
    Shape& pads = c.ints["pads"] = c.List("pads", {0, 0, 0, 0});
    // Pads of {1, 1, 1, 1} with an output padding of {1, 1} become {1, 1, 0, 0}, a total of 1 in
    // each direction.
    for (const int axis : {0, 1}) pads[2 + axis] -= c.ints["output_padding"][axis];
  }
  return {"Deconv2D", c.inputs, WindowArgs(c) + Args{{"framework_type", ONNX}}};
}

OnnxAdapter Pooling(PoolingType type) {
  return [=](OnnxCase& c) {
    MakeImages(c);
    const Shape& image = c.inputs[0].shape;
    // emplace keeps a kernel shape that the case already has. It has to follow MakeImages, since a
    // line has no fourth dimension before that.
    c.ints.emplace("kernel_shape", Shape{image[2], image[3]});  // unless it has one: global pooling
    return EngineCall{"Pooling", c.inputs,
                      WindowArgs(c) + Args{{"pooling_type", type},
                                           {"kernels", ForImage(c, "kernel_shape", 1)},
                                           {"round_mode", c.Int("ceil_mode", 0)}}};
  };
}

EngineCall Gemm(OnnxCase& c) {
  // A transposed right matrix has the shape {outputs, inputs}, which is how a dense layer holds
  // its weight. With a plain left matrix and a bias of one dimension the case can run as
  // FullyConnected.
  const bool is_dense_layer =
      c.Int("transB", 0) && !c.Int("transA", 0) && c.HasInput(2) && c.inputs[2].shape.size() == 1;
  if (is_dense_layer) {
    // Pads the shapes with ones to four dimensions: {3, 4} becomes {3, 4, 1, 1}.
    for (TestTensor* matrix : {&c.inputs[0], &c.inputs[1], &c.outputs[0]})
      matrix->shape.resize(4, 1);
    return {"FullyConnected", c.inputs};
  }
  // MatMul gets its bias as a plain list, so {1, 4} becomes {4}.
  if (c.HasInput(2)) c.inputs[2].shape = {ElementCount(c.inputs[2].shape)};
  return {"MatMul",
          c.inputs,
          {{"transpose_a", c.Int("transA", 0)}, {"transpose_b", c.Int("transB", 0)}}};
}

// Resizing.

EngineCall Resize(OnnxCase& c) {
  const std::string mode = c.Text("mode", "nearest");
  const std::string transform = c.Text("coordinate_transformation_mode", "half_pixel");
  // Stays in force for the transforms not named below; align_corners travels as an argument of its
  // own.
  CoordinateMode coordinates = CoordinateMode::ASYMMETRIC;
  if (transform == "half_pixel") coordinates = CoordinateMode::HALF_PIXEL;
  // The engine's cubic follows from the mode, and only this one centres the cubic of -0.75.
  const bool has_default_cubic = mode == "cubic" && !c.floats.contains("cubic_coeff_a");
  if (transform == "pytorch_half_pixel" || (transform == "half_pixel" && has_default_cubic)) {
    coordinates = CoordinateMode::PYTORCH_HALF_PIXEL;
  }

  const Shape& out = c.outputs[0].shape;
  // The size comes from the expected output, so it need not be worked out from the scales.
  Args args = {{"size", {out[2], out[3]}},
               {"align_corners", transform == "align_corners"},
               {"coordinate_transformation_mode", coordinates}};
  constexpr double kCubicTableError = 1e-3;
  if (mode == "cubic") return {"ResizeBicubic", {c.inputs[0]}, args, {}, kCubicTableError};
  // The scales are listed for all four dimensions, so height and width are at 2 and 3. They are
  // passed besides the size because rounding loses them: 4 rows scaled by 0.6 give 2, which alone
  // would suggest 0.5.
  if (c.HasInput(2)) {
    const std::vector<float> scales = c.inputs[2].values();
    args = args + Args{{"height_scale", scales[2]}, {"width_scale", scales[3]}};
  }
  return {mode == "linear" ? "ResizeBilinear" : "ResizeNearestNeighbor", {c.inputs[0]}, args};
}

EngineCall Upsample(OnnxCase& c) {
  c.texts["coordinate_transformation_mode"] = "asymmetric";
  // Resize looks for the scales at input 2, so an empty tensor takes the place between.
  c.inputs = {c.inputs[0], {}, c.inputs[1]};
  return Resize(c);
}

// Statistics.

OnnxAdapter ChannelNorm(const std::string& type) {
  return [=](OnnxCase& c) {
    MakeImages(c);
    return EngineCall{
        type, c.inputs, {{"epsilon", c.Float("epsilon", kOnnxEpsilon)}, {"affine", 1}}};
  };
}

EngineCall Lrn(OnnxCase& c) {
  const index_t size = c.Int("size", 0);
  // ONNX divides alpha by the window size within its formula, so the division is done here. A size
  // of 5 gives a radius of 2, and the default alpha becomes 2e-5.
  return {"LocalResponseNorm",
          c.inputs,
          {{"depth_radius", size / 2},
           {"alpha", c.Float("alpha", 1e-4f) / size},
           {"beta", c.Float("beta", 0.75f)},
           {"bias", c.Float("bias", 1)}}};
}

// Any axis but the last becomes the channels of an image.
OnnxAdapter Softmax(bool use_log) {
  return [=](OnnxCase& c) {
    const Shape& shape = c.inputs[0].shape;
    const auto [outer, extent, inner] =
        ops::SplitAtAxis(shape, ops::ResolveAxis(c.Int("axis", -1), std::ssize(shape)));
    // With axis 1, {2, 3, 4} becomes {2, 3, 1, 4}. If nothing larger than 1 follows the axis, the
    // shape stays and the engine works on the last dimension.
    if (inner > 1) c.inputs[0].shape = c.outputs[0].shape = {outer, extent, 1, inner};
    return EngineCall{"Softmax", c.inputs, {{"use_log", use_log}, {"has_data_format", inner > 1}}};
  };
}

OnnxAdapter Reduce(ReduceType type) {
  return [=](OnnxCase& c) {
    // The axes may be an attribute or input 1. They are passed as an argument either way, so only
    // the data remains an input.
    return EngineCall{"Reduce",
                      {c.inputs[0]},
                      {{"reduce_type", type},
                       {"axis", c.ListOrInput("axes", 1)},
                       {"keepdims", c.Int("keepdims", 1)}}};
  };
}

// The engine is asked for int32 indices, where ONNX specifies int64.
OnnxAdapter ArgMax(bool argmin) {
  return [=](OnnxCase& c) {
    return EngineCall{
        "ArgMax",
        c.inputs,
        {{"argmin", argmin}, {"axis", c.Int("axis", 0)}, {"keepdims", c.Int("keepdims", 1)}},
        {DT_INT32}};
  };
}

EngineCall CumSum(OnnxCase& c) {
  return {"Cumsum",
          {c.inputs[0]},
          {{"axis", c.ListOrInput("axis", 1)[0]},
           {"exclusive", c.Int("exclusive", 0)},
           {"reverse", c.Int("reverse", 0)}}};
}

// Layout.

OnnxAdapter AlongAxis(const std::string& type) {
  return [=](OnnxCase& c) {
    // Split sizes given as an attribute become the second input. Sizes that are already an input
    // pass through unchanged.
    if (c.ints.contains("split")) c.inputs.push_back(IntList(c.List("split")));
    return EngineCall{type, c.inputs, {{"axis", c.Int("axis", 0)}}};
  };
}

OnnxAdapter BlockMove(const std::string& type) {
  return [=](OnnxCase& c) {
    return EngineCall{
        type, c.inputs, {{"block_size", c.Int("blocksize", 0)}, {"mode", c.Text("mode", "DCR")}}};
  };
}

EngineCall Flatten(OnnxCase& c) {
  const Shape& shape = c.inputs[0].shape;
  const index_t axis = ops::ResolveAxis(c.Int("axis", 1), std::ssize(shape));
  // Everything before the axis is multiplied together and -1 takes the rest: {2, 3, 4, 5} at axis
  // 2 becomes {6, 20}. Axis 0 gives a single row.
  return {"Reshape", c.inputs, {{"dim", {ElementCount(std::span(shape).first(axis)), -1}}}};
}

EngineCall Squeeze(OnnxCase& c) {
  const Shape axes = AxesFromTheFront(c.ListOrInput("axes", 1), c.inputs[0].shape.size());
  return {"Squeeze", {c.inputs[0]}, {{"axis", axes}}};
}

EngineCall Unsqueeze(OnnxCase& c) {
  const Shape axes = c.ListOrInput("axes", 1);
  // The axes refer to the output, so they are resolved against its rank: for an input of rank 3, a
  // single axis of -1 means 3.
  const index_t rank = c.inputs[0].shape.size() + axes.size();
  return {"Unsqueeze", {c.inputs[0]}, {{"axis", AxesFromTheFront(axes, rank)}}};
}

EngineCall Transpose(OnnxCase& c) {
  Shape reversed(c.inputs[0].shape.size());
  // Counting up from the back gives the default order of ONNX, all dimensions reversed: {2, 1, 0}
  // for rank 3.
  std::iota(reversed.rbegin(), reversed.rend(), 0);
  return {"Transpose", c.inputs, {{"dims", c.List("perm", reversed)}}};
}

// Without axes the lists start at axis 0, and without steps every step is 1.
EngineCall Slice(OnnxCase& c) {
  const Shape starts = c.ListOrInput("starts", 1), ends = c.ListOrInput("ends", 2);
  Shape axes = c.ListOrInput("axes", 3), steps = c.ListOrInput("steps", 4);
  if (axes.empty()) {
    axes.resize(starts.size());
    std::iota(axes.begin(), axes.end(), 0);
  }
  if (steps.empty()) steps.assign(starts.size(), 1);
  // All four lists are passed as tensors, whether they came as attributes, as inputs or from the
  // defaults above.
  return {"Slice", {c.inputs[0], IntList(starts), IntList(ends), IntList(axes), IntList(steps)}};
}

EngineCall Pad(OnnxCase& c) {
  const Shape pads = c.ListOrInput("pads", 1);
  const std::string mode = c.Text("mode", "constant");
  // One element deep, repeating the edge is mirroring about it.
  const ops::PadType type = mode == "constant"  ? ops::PadType::CONSTANT
                            : mode == "reflect" ? ops::PadType::REFLECT
                                                : ops::PadType::SYMMETRIC;
  // Expects four dimensions. ONNX lists all starts, then all ends, and the engine wants them in
  // pairs: {0, 0, 1, 2, 0, 0, 3, 4} becomes {0, 0, 0, 0, 1, 3, 2, 4}.
  return {"Pad",
          {AsFloats(c.inputs[0])},
          {{"paddings", TransposeShape(pads, {0, 4, 1, 5, 2, 6, 3, 7})},
           {"pad_type", type},
           {"constant_value", c.FloatOrInput("value", 2, 0)}}};
}

EngineCall OneHot(OnnxCase& c) {
  const std::vector<float> values = c.inputs[2].values();
  // The values input holds the off value first. The axis refers to the output, which has one
  // dimension more than the indices, so -1 resolves to the input's rank.
  return {"OneHot",
          {AsFloats(c.inputs[0])},
          {{"depth", c.ListOrInput("depth", 1)[0]},
           {"off_value", values[0]},
           {"on_value", values[1]},
           {"axis", ops::ResolveAxis(c.Int("axis", -1), c.inputs[0].shape.size() + 1)}}};
}

EngineCall ConstantOfShape(OnnxCase& c) {
  return {"Fill", {c.inputs[0], Floats({}, {c.Float("value", 0)})}};
}

EngineCall ShapeOf(OnnxCase& c) { return {"Shape", c.inputs, {}, {DT_INT32}}; }

EngineCall Where(OnnxCase& c) {
  // The condition keeps its type; only the two inputs to choose from become floats.
  return {"Select", {c.inputs[0], AsFloats(c.inputs[1]), AsFloats(c.inputs[2])}};
}

// The engine lists one row per element, where ONNX has one column.
EngineCall NonZero(OnnxCase& c) {
  c.outputs[0] = Permuted(c.outputs[0], {1, 0});
  // Select with a condition alone returns the positions of its nonzero elements.
  return {"Select", c.inputs};
}

}  // namespace

const std::map<std::string, OnnxAdapter>& OnnxAdapters() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. Several operators have no counterpart of their own: Sqrt is a power of 0.5, and
  // Reciprocal a division with the scalar as its first operand. The global poolings share the
  // adapter of the windowed ones and differ by having no kernel shape.
  static const std::map<std::string, OnnxAdapter> adapters = {
      {"Abs", Eltwise(ABS)},
      {"Add", Eltwise(SUM)},
      {"ArgMax", ArgMax(false)},
      {"ArgMin", ArgMax(true)},
      {"AveragePool", Pooling(PoolingType::AVG)},
      {"BatchNormalization", ChannelNorm("BatchNorm")},
      {"Cast", Cast},
      {"Clip", Clip},
      {"Concat", AlongAxis("Concat")},
      {"ConstantOfShape", ConstantOfShape},
      {"Conv", Conv},
      {"ConvTranspose", ConvTranspose},
      {"CumSum", CumSum},
      {"DepthToSpace", BlockMove("DepthToSpace")},
      {"Div", Eltwise(DIV)},
      {"Elu", Activation("ELU", 1)},
      {"Equal", Eltwise(EQUAL)},
      {"Flatten", Flatten},
      {"Gather", AlongAxis("Gather")},
      {"Gemm", Gemm},
      {"GlobalAveragePool", Pooling(PoolingType::AVG)},
      {"GlobalMaxPool", Pooling(PoolingType::MAX)},
      {"HardSigmoid", Activation("HARDSIGMOID", 0.2f)},
      {"Identity", Same("Identity")},
      {"InstanceNormalization", ChannelNorm("InstanceNorm")},
      {"LRN", Lrn},
      {"LeakyRelu", Activation("LEAKYRELU", 0.01f)},
      {"LogSoftmax", Softmax(true)},
      {"MatMul", Same("MatMul")},
      {"Max", Eltwise(GREATEST)},
      {"MaxPool", Pooling(PoolingType::MAX)},
      {"Min", Eltwise(LEAST)},
      {"Mul", Eltwise(PROD)},
      {"Neg", Eltwise(NEG)},
      {"NonZero", NonZero},
      {"OneHot", OneHot},
      {"PRelu", PRelu},
      {"Pad", Pad},
      {"Pow", Eltwise(POW)},
      {"Reciprocal", Eltwise(DIV, {{"scalar_input_index", 0}})},
      {"ReduceMax", Reduce(ReduceType::MAX)},
      {"ReduceMean", Reduce(ReduceType::MEAN)},
      {"ReduceMin", Reduce(ReduceType::MIN)},
      {"ReduceProd", Reduce(ReduceType::PROD)},
      {"ReduceSum", Reduce(ReduceType::SUM)},
      {"Relu", Activation("RELU")},
      {"Reshape", Same("Reshape")},
      {"Resize", Resize},
      {"Shape", ShapeOf},
      {"Sigmoid", Activation("SIGMOID")},
      {"Sign", Eltwise(SIGN)},
      {"Slice", Slice},
      {"Softmax", Softmax(false)},
      {"SpaceToDepth", BlockMove("SpaceToDepth")},
      {"Split", AlongAxis("Split")},
      {"Sqrt", Eltwise(POW, {{"scalar_input", 0.5f}})},
      {"Squeeze", Squeeze},
      {"Sub", Eltwise(SUB)},
      {"Sum", Same("AddN")},
      {"Tanh", Activation("TANH")},
      {"Tile", Same("Tile")},
      {"Transpose", Transpose},
      {"Unsqueeze", Unsqueeze},
      {"Upsample", Upsample},
      {"Where", Where},
  };
  return adapters;
}

}  // namespace vexa::test
