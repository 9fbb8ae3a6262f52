/*
 * Supplies the layer tests with inputs, convolution parameters, a harness and a slow, plain
 * convolution to compare with. RunLayer loads, reshapes and runs one layer on either backend and
 * returns its output in planar order. ScalarConv computes the same convolution straight from the
 * definition, with WindowSum adding up one output position. Random data comes from the caller's
 * generator, so a test's seed fixes all of it.
 */
#include "tests/facecnn/layer_fixture.h"

#include <algorithm>
#include <cmath>

namespace facecnn {
namespace {

int32_t WindowSum(const ConvRecord& conv, const int8_t* weight, const Tensor& input,
                  int first_channel, int multiplier, int out_x, int out_y) {
  int32_t sum = 0;
  for (int c = first_channel; c < first_channel + input.c / conv.group; ++c) {
    for (int ky = 0; ky < conv.kernel_size; ++ky) {
      // The weight advances in the loop header, so it stays in step when a position outside the
      // image is skipped below.
      for (int kx = 0; kx < conv.kernel_size; ++kx, ++weight) {
        const int y = out_y * conv.stride_h + ky - conv.pad_size;
        const int x = out_x * conv.stride_w + kx - conv.pad_size;
        if (y < 0 || y >= input.h || x < 0 || x >= input.w) continue;
        // Brings the input to 8 bits with rounding at 15 fraction bits: 1000 with a multiplier of
        // 4162 gives (4162000 + 16384) >> 15 = 127.
        sum +=
            *weight * ((input.values[(c * input.h + y) * input.w + x] * multiplier + 16384) >> 15);
      }
    }
  }
  return sum;
}

ConvCase Case(const char* name, int inputs, int outputs, int k, int pad, int stride_w, int stride_h,
              int height, int width, int group = 1) {
  // Strides are given width first, but the image size height first.
  return {name, {inputs, outputs, k, 1, pad, stride_w, stride_h, group}, height, width};
}

}  // namespace

Tensor RandomTensor(int c, int h, int w, int largest, std::mt19937& random) {
  return {c, h, w, RandomValues<int16_t>(c * h * w, -largest, largest, random)};
}

std::optional<Tensor> RunLayer(LayerType type, const Bytes& chunk,
                               const std::vector<Tensor>& inputs, Backend backend) {
  const auto layer = CreateLayer({type, "", std::vector<Bottom>(inputs.size()), 1, backend});
  if (!layer->LoadParams(ByteReader(chunk))) return std::nullopt;

  // Owns the device memory until the function returns; the blobs hold bare handles to it.
  std::vector<DeviceBuffer> buffers;
  const auto allocate = [&](int count) -> cl_mem {
    if (backend == Backend::kCpu || count == 0) return nullptr;
    return buffers.emplace_back(AllocateActivations(count)).get();
  };
  CFixedCNNBlob blob;
  // Sized once and never grown, because the blob keeps pointers to its elements.
  std::vector<CFixedCNNBlob> producers(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    const auto& [c, h, w, values, scale] = inputs[i];
    const FixedBlobShape shape{1, c, h, w, c * h * w};
    producers[i].output_scale = scale;
    producers[i].cpu_data = const_cast<int16_t*>(values.data());
    producers[i].opencl_data = allocate(shape.count);
    // The device works on channel-last data while tensors are planar, so values are reordered on
    // the way in and back on the way out.
    WriteActivations(producers[i].opencl_data, ToChannelLast(values, shape));
    blob.inputs.push_back({shape, &producers[i]});
  }
  blob.output_shapes.resize(1);
  // Reshape has to come before the allocations below, which use the output and workspace counts it
  // sets.
  if (!layer->Reshape(blob)) return std::nullopt;

  // Filled with a non-zero pattern, so an element the layer leaves unwritten does not pass for a
  // correct zero.
  Shorts output(blob.output_count, 0x5555);
  blob.cpu_data = output.data();
  blob.opencl_data = allocate(blob.output_count);
  blob.opencl_workspace = allocate(blob.workspace_count);
  if (!layer->Forward(blob)) return std::nullopt;
  const FixedBlobShape& shape = blob.output_shape();
  if (backend == Backend::kOpenCL) {
    if (!ReadActivations(blob.opencl_data, output)) return std::nullopt;
    output = ToPlanar(output, shape);
  }
  return Tensor{shape.c, shape.h, shape.w, output};
}

const std::vector<ConvCase>& ConvCases() {
  // Sizes are picked for the edges of rows. With padding, 31 columns become 33, and the last 3x3
  // window at stride 2 covers columns 30 to 32 exactly. With 22 columns it ends at 22 of 0 to 23,
  // which leaves one over.
  static const std::vector<ConvCase> cases = {
      Case("1x1, a block and a single channel", 7, 5, 1, 0, 1, 1, 3, 9),
      Case("1x1, less than a vector", 8, 4, 1, 0, 1, 1, 2, 3),
      Case("1x1 with a border", 3, 2, 1, 1, 1, 1, 4, 5),
      Case("3x3, odd weight count", 1, 3, 3, 1, 1, 1, 5, 5),
      Case("3x3, deep and small", 17, 6, 3, 1, 1, 1, 3, 4),
      Case("3x3 stride 2, ending at the last byte", 3, 3, 3, 1, 2, 2, 7, 31),
      Case("3x3 stride 2, ragged rows", 2, 4, 3, 1, 2, 2, 8, 22),
      Case("3x3, strides 2 and 1", 3, 2, 3, 0, 2, 1, 6, 21),
      Case("3x3, strides 1 and 2", 2, 3, 3, 1, 1, 2, 9, 10),
      Case("5x5", 3, 2, 5, 2, 1, 1, 7, 11),
      Case("2x2, strides 2 and 3", 5, 7, 2, 0, 2, 3, 8, 20),
      Case("4x4 stride 3", 2, 5, 4, 1, 3, 3, 10, 14),
      Case("two groups", 6, 10, 3, 1, 1, 1, 6, 7, 2),
      Case("depthwise stride 2", 5, 5, 3, 1, 2, 2, 9, 19, 5),
  };
  return cases;
}

ConvParams RandomConv(const ConvRecord& record, std::mt19937& random) {
  const int outputs = record.output_channels;
  ConvParams conv{record, RandomValues<int8_t>(outputs * record.taps(), -128, 127, random),
                  RandomValues<int16_t>(outputs, -500, 500, random),
                  RandomValues<float>(outputs, 40, 70, random)};
  // A sum of random products grows with about the square root of their number, so scaling the
  // divisor likewise keeps outputs of small and large kernels in a similar range. For 9 taps the
  // factor is 3.
  for (float& scale : conv.weight_scale) scale *= std::sqrt(static_cast<float>(record.taps()));
  return conv;
}

Tensor EightBitInput(const ConvCase& conv, std::mt19937& random) {
  Tensor input = RandomTensor(conv.record.input_channels, conv.height, conv.width, 127, random);
  // Fixes the largest magnitude of each channel, and so of each group, at 127. ScalarConv then
  // scales by exactly 1 and leaves the values as they are.
  for (int c = 0; c < input.c; ++c) input.values[c * input.h * input.w] = -127;
  return input;
}

Tensor ScalarConv(const ConvParams& conv, const Tensor& input) {
  const ConvRecord& r = conv.record;
  Tensor output{r.output_channels,
                (input.h + 2 * r.pad_size - r.kernel_size) / r.stride_h + 1,
                (input.w + 2 * r.pad_size - r.kernel_size) / r.stride_w + 1,
                {}};
  const int plane = input.h * input.w;
  for (int o = 0; o < output.c; ++o) {
    // Finds the first input channel of the output's group: with 6 inputs, 10 outputs and two
    // groups, output 7 gives 7 / 5 * 3 = 3.
    const int first = o / (output.c / r.group) * (input.c / r.group);
    const auto [low, high] =
        std::ranges::minmax(std::span(&input.values[first * plane], input.c / r.group * plane));
    // The 1 avoids a division by zero for an all-zero group. Negation happens in int, so a low of
    // -32768 becomes 32768 without overflow.
    const float scale = 127.0f / std::max({1, -low, +high});
    const auto in_multiplier = static_cast<int>(scale * 32768.0f + 0.5);
    // Undoes the input scale and applies the weight scale in one step. It is 64 bits wide because
    // its product with the sum can exceed 32 bits.
    const auto out_multiplier =
        static_cast<int64_t>(32768.0f / (scale * conv.weight_scale[o]) + 0.5);
    const int8_t* weights = &conv.weights[o * conv.weights.size() / output.c];
    for (int i = 0; i < output.h * output.w; ++i) {
      const int sum =
          WindowSum(r, weights, input, first, in_multiplier, i % output.w, i / output.w);
      // The shift rounds to nearest, and the cast wraps rather than clamps: a bias of 32700 plus
      // 500 is stored as -32336.
      output.values.push_back(
          static_cast<int16_t>(conv.bias[o] + ((out_multiplier * sum + 16384) >> 15)));
    }
  }
  return output;
}

}  // namespace facecnn
