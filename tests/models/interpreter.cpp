/*
 * Computes a network's output on plain float arrays and holds the engine's output against it.
 * Interpret() keeps the constants, the input and each result in a map by name and walks the
 * operators in the order of the description, so an operator has to come after those that feed it.
 * Evaluate() chooses the function for each, and that function builds a new Array from its inputs.
 * Weights and input come from generators with a fixed seed, so a failure can be repeated.
 */
#include "tests/models/interpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>

#include "models/description.h"
#include "tests/models/test_engine.h"
#include "tests/models/test_weights.h"
#include "vexa/proto/vexa.pb.h"
#include "vexa/utils/half.h"

namespace models::test {
namespace {

using vexa::OperatorDef;

// Four axes: N, H, W, C.
struct Array {
  // Dense, with the channels of a pixel side by side. Filters use the same type with their own
  // four axes in these places.
  Array() = default;
  // The leading size_t makes the whole product 64 bits wide. The values start at zero, which the
  // bodies that add into their output rely on.
  Array(int n, int h, int w, int c) : n(n), h(h), w(w), c(c), values(size_t{1} * n * h * w * c) {}

  // Points at the first channel of a pixel, and the others follow it. Nothing checks the indices.
  float* at(int i, int y, int x) { return values.data() + ((i * h + y) * w + x) * c; }
  const float* at(int i, int y, int x) const { return const_cast<Array*>(this)->at(i, y, x); }

  // Calls body(i, y, x, channels) for every pixel.
  template <typename Body>
  Array&& Fill(Body body) && {
    // With h = 2 and w = 3, p = 10 is image 1, row 10 / 3 % 2 = 1, column 10 % 3 = 1. Fill returns
    // a reference to the temporary it was called on, so the caller must turn it into an Array
    // within the same expression.
    for (int p = 0; p < n * h * w; ++p) body(p / (h * w), p / w % h, p % w, &values[p * c]);
    return std::move(*this);
  }

  int n = 0, h = 0, w = 0, c = 0;
  std::vector<float> values;
};
using Inputs = std::vector<const Array*>;

// An argument that is absent reads as an empty one, so an operator without an activation yields an
// empty string. The reference may point into op and must not outlive it.
const vexa::Argument& Arg(const OperatorDef& op, const std::string& name) {
  const auto found = std::ranges::find(op.arg(), name, &vexa::Argument::name);
  return found != op.arg().end() ? *found : vexa::Argument::default_instance();
}

// A filter's axes become H, W, I, O.
Array LoadHalves(const vexa::ConstTensor& tensor, const unsigned char* blob) {
  // Missing axes count as 1, so a bias with a single axis becomes one pixel with a channel for
  // each output.
  const auto dim = [&](int axis) { return axis < tensor.dims_size() ? tensor.dims(axis) : 1; };
  const int64_t outputs = dim(0), inputs = dim(1), height = dim(2), width = dim(3);
  return Array(height, width, inputs, outputs).Fill([&](int y, int x, int i, float* weights) {
    for (int o = 0; o < outputs; ++o) {
      uint16_t bits;
      const int64_t index = ((o * inputs + i) * height + y) * width + x;
      // Copied bytewise because the blob need not be aligned for a uint16_t.
      std::memcpy(&bits, blob + tensor.offset() + 2 * index, 2);
      weights[o] = vexa::HalfToFloat(bits);
    }
  });
}

// For each output of a convolution along one axis, its taps and the inputs under them. A transposed
// convolution has the links of a plain one, reversed.
struct Link {
  int tap, input;
};
// The fine side is the input of a plain convolution and the output of a transposed one. With 8
// fine places, a kernel of 3 and stride 2 there are 4 coarse ones; the padding is (6 + 2 + 1 - 8)
// / 2 = 0, so coarse place 0 covers 0, 1, 2 and the last covers 6, 7. Transposed, fine place 2
// gets tap 2 of input 0 and tap 0 of input 1.
std::vector<std::vector<Link>> Links(const OperatorDef& op, int inputs, int kernel) {
  const bool transposed = op.type() == "Deconv2D";
  const int stride = Arg(op, "strides").ints(0);
  const int dilation = transposed ? 1 : Arg(op, "dilations").ints(0);
  const int fine = transposed ? inputs * stride : inputs, coarse = (fine + stride - 1) / stride;
  // Where the padding is odd, the far side gets more.
  const int padding = std::max((coarse - 1) * stride + (kernel - 1) * dilation + 1 - fine, 0) / 2;

  std::vector<std::vector<Link>> links(transposed ? fine : coarse);
  for (int c = 0; c < coarse; ++c) {
    for (int tap = 0; tap < kernel; ++tap) {
      const int f = c * stride + tap * dilation - padding;
      // Taps that fall outside are dropped, which amounts to padding with zeros.
      if (f >= 0 && f < fine) links[transposed ? f : c].push_back({tap, transposed ? c : f});
    }
  }
  return links;
}

// Plain, depthwise or transposed.
Array Convolve(const OperatorDef& op, const Array& in, const Array& filter, const Array& bias) {
  const bool depthwise = op.type() == "DepthwiseConv2d";
  // LoadHalves puts a filter's height into n and its width into h.
  const auto rows = Links(op, in.h, filter.n), columns = Links(op, in.w, filter.h);
  const std::string& activation = Arg(op, "activation").s();
  // No activation leaves the sums alone, RELUX cuts them to 0 and max_limit, and another one only
  // cuts at 0.
  const float low = activation.empty() ? -INFINITY : 0;
  const float high = activation == "RELUX" ? Arg(op, "max_limit").f() : INFINITY;

  return Array(in.n, rows.size(), columns.size(), bias.c)
      .Fill([&](int i, int y, int x, float* out) {
        std::ranges::copy(bias.values, out);
        for (const Link row : rows[y]) {
          for (const Link column : columns[x]) {
            const float* pixel = in.at(i, row.input, column.input);
            const float* weight = filter.at(row.tap, column.tap, 0);
            for (int c = 0; c < in.c; ++c) {
              // A depthwise input channel adds to the output channel of the same number, which
              // counts on a filter.c of 1. The weights under one tap lie in the order input, then
              // output, so a single pointer walks through them.
              float* sums = depthwise ? out + c : out;
              for (int o = 0; o < filter.c; ++o) sums[o] += pixel[c] * *weight++;
            }
          }
        }
        for (int o = 0; o < bias.c; ++o) out[o] = std::clamp(out[o], low, high);
      });
}

// Taken by value, since the operand in the map may have further readers.
Array Sum(Array a, const Array& b) {
  std::ranges::transform(a.values, b.values, a.values.begin(), std::plus());
  return a;
}

// The windows do not overlap, and rows or columns left over at the far side are ignored. With side
// 2, tap 3 is the pixel at row 1, column 1 of its window.
Array Average(const Array& in, int side) {
  return Array(in.n, in.h / side, in.w / side, in.c).Fill([&](int i, int y, int x, float* out) {
    for (int tap = 0; tap < side * side; ++tap) {
      const float* pixel = in.at(i, y * side + tap / side, x * side + tap % side);
      for (int c = 0; c < in.c; ++c) out[c] += pixel[c] / (side * side);
    }
  });
}

// Corner pixels fall on corner pixels.
Array Resize(const Array& in, int side) {
  return Array(in.n, side, side, in.c).Fill([&](int i, int y, int x, float* out) {
    // Going from 4 rows to 7, row 1 reads from 1 * 3 / 6 = 0.5, half of row 0 and half of row 1.
    // The side has to be at least 2.
    const double fy = y * (in.h - 1.0) / (side - 1), fx = x * (in.w - 1.0) / (side - 1);
    // At a whole position floor and ceiling agree, so one row gets the full weight and the last
    // row never reads past the image.
    for (int row = fy; row <= std::ceil(fy); ++row) {
      for (int column = fx; column <= std::ceil(fx); ++column) {
        const double weight = (1 - std::abs(fy - row)) * (1 - std::abs(fx - column));
        for (int c = 0; c < in.c; ++c) out[c] += weight * in.at(i, row, column)[c];
      }
    }
  });
}

Array Concatenate(const Inputs& parts) {
  int channels = 0;
  for (const Array* part : parts) channels += part->c;
  const Array& first = *parts[0];
  return Array(first.n, first.h, first.w, channels).Fill([&](int i, int y, int x, float* out) {
    // copy_n returns the end of what it wrote, where the next part goes on. The parts must agree
    // in all but their channels.
    for (const Array* part : parts) out = std::copy_n(part->at(i, y, x), part->c, out);
  });
}

Array Softmax(const Array& in) {
  return Array(in).Fill([&](int i, int y, int x, float* out) {
    const float* scores = in.at(i, y, x);
    for (int c = 0; c < in.c; ++c) {
      double odds = 0;
      for (int other = 0; other < in.c; ++other)
        odds += std::exp(double{scores[other]} - scores[c]);
      out[c] = 1 / odds;
    }
  });
}

Array Evaluate(const OperatorDef& op, const Inputs& in) {
  if (op.type() == "Eltwise") return Sum(*in[0], *in[1]);
  if (op.type() == "Pooling") return Average(*in[0], Arg(op, "kernels").ints(0));
  if (op.type() == "ResizeBilinear") return Resize(*in[0], Arg(op, "size").ints(0));
  if (op.type() == "Concat") return Concatenate(in);
  if (op.type() == "Softmax") return Softmax(*in[0]);
  // The rest are convolutions. Their bias comes last, whatever stands between it and the filter.
  return Convolve(op, *in[0], *in[1], *in.back());
}

}  // namespace

std::vector<float> Interpret(const Model& model, std::span<const float> input) {
  const auto description = CreateMultiNet(model.graph());
  const vexa::NetDef& net = description->net_def(0);
  std::map<std::string, Array> arrays;
  for (const vexa::ConstTensor& tensor : net.tensors()) {
    const bool is_weight = tensor.data_type() == vexa::DT_HALF;
    // Other constants are entered empty, so that at() finds them when an operator lists them as
    // input.
    arrays[tensor.name()] = is_weight ? LoadHalves(tensor, model.ModelData()) : Array();
  }
  const auto& dims = net.input_info(0).dims();
  Array& first = arrays[net.input_info(0).name()] = Array(dims[0], dims[1], dims[2], dims[3]);
  first.values.assign(input.begin(), input.end());

  for (const OperatorDef& op : net.op()) {
    Inputs inputs;
    for (const std::string& name : op.input()) inputs.push_back(&arrays.at(name));
    // Adding to a std::map leaves references to its elements valid, so the pointers in inputs
    // survive the new entry.
    const Array& out = arrays[op.output(0)] = Evaluate(op, inputs);
    EXPECT_TRUE(std::ranges::equal(op.output_shape(0).dims(), Shape{out.n, out.h, out.w, out.c}))
        << op.name();
  }
  return arrays.at(net.output_info(0).name()).values;
}

std::vector<std::string> ExpectEngineMatchesInterpreter(const Graph& graph,
                                                        vexa::RuntimeType runtime,
                                                        float tolerance) {
  const Weights weights = RandomWeights(graph);
  const Model model(weights);
  std::vector<float> input(ElementCount(model.input_shape()));
  std::minstd_rand random;
  for (float& value : input) value = std::uniform_real_distribution(-0.5f, 0.5f)(random);

  vexa::VexaEngine engine(TestEngineConfig(runtime));
  vexa::RunMetadata metadata;
  // A value that the engine leaves unwritten stays NaN and counts as a mismatch below.
  std::vector<float> output(ElementCount(model.output_shape()), NAN);
  // Comparing the text rather than ok() puts the engine's message into the failure.
  EXPECT_EQ(model.LoadInto(engine).information(), vexa::VexaStatus().information());
  EXPECT_EQ(model.Run(engine, input, output, &metadata).information(),
            vexa::VexaStatus().information());

  const std::vector<float> expected = Interpret(model, input);
  int mismatches = 0, lively = 0;
  float worst = 0;
  for (size_t i = 0; i < output.size(); ++i) {
    // Written as a negation because every comparison with NaN is false.
    mismatches += !(std::abs(output[i] - expected[i]) <= tolerance);
    worst = std::max(worst, std::abs(output[i] - expected[i]));
    // Counts values away from both 0 and 1, where activations and probabilities saturate: 0.5
    // counts, 0.05 and 0.95 do not.
    lively += std::abs(expected[i]) > 0.1f && std::abs(expected[i] - 1) > 0.1f;
  }
  EXPECT_EQ(mismatches, 0) << "off by up to " << worst;
  EXPECT_GT(lively, std::ssize(output) / 2) << "a saturated output would hide errors";

  std::vector<std::string> types;
  for (const vexa::OperatorStats& op : metadata.op_stats) types.push_back(op.type);
  return types;
}

}  // namespace models::test
