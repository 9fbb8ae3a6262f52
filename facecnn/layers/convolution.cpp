#include "facecnn/layers/convolution.h"

#include <algorithm>
#include <cstdlib>

#include "facecnn/conv/conv_kernel.h"
#include "facecnn/layers/window.h"
#include "facecnn/math/padding.h"
#include "facecnn/opencl/launch.h"

namespace facecnn {
namespace {

// The OpenCL kernels work on blocks of this many channels and columns.
constexpr int kBlock = 4;

// values ≈ scale·input, within ±127.
struct Requantized {
  std::vector<int8_t> values;
  float scale;
};

Requantized Requantize(std::span<const int16_t> input) {
  int largest = 1;  // an input of zeros stays zeros at any scale
  for (const int16_t x : input) largest = std::max(largest, std::abs(x));
  Requantized result{std::vector<int8_t>(input.size()), 127.0f / static_cast<float>(largest)};
  std::ranges::transform(input, result.values.begin(),
                         [multiplier = ToQ15(result.scale)](int16_t x) {
                           return static_cast<int8_t>(ApplyQ15(x, multiplier));
                         });
  return result;
}

// The Q15 multiplier that takes both scales out of a sum.
int32_t OutputMultiplier(float input_scale, float weight_scale) {
  return weight_scale == 0 ? 0 : AddHalfAndTruncate(kQ15One / (input_scale * weight_scale));
}

ConvGeometry GroupGeometry(const ConvRecord& conv, const CFixedCNNBlob& blob) {
  const FixedBlobShape& in = blob.input().shape;
  const FixedBlobShape& out = blob.output_shape();
  return {.input_channels = in.c / conv.group,
          .input_width = in.w + 2 * conv.pad_size,
          .input_height = in.h + 2 * conv.pad_size,
          .output_channels = out.c / conv.group,
          .output_width = out.w,
          .output_height = out.h,
          .kernel_size = conv.kernel_size,
          .stride_w = conv.stride_w,
          .stride_h = conv.stride_h};
}

Padding Border(const ConvRecord& conv) {
  return {conv.pad_size, conv.pad_size, conv.pad_size, conv.pad_size};
}

}  // namespace

bool CFixedConvLayer::ReadRest(ByteReader& chunk) {
  const ConvRecord& conv = record_;
  if (!HasValidWindow(conv) || conv.group < 1 ||
      !CheckedCount(
          {conv.input_channels, conv.output_channels, conv.kernel_size, conv.kernel_size}) ||
      conv.input_channels % conv.group != 0 || conv.output_channels % conv.group != 0) {
    return false;
  }
  const int weight_count = conv.output_channels * conv.taps();
  return chunk.Read(weights_, weight_count) && chunk.Take(weight_count % 2) &&
         chunk.Read(bias_, conv.output_channels) && chunk.Read(weight_scale_, conv.output_channels);
}

bool CFixedConvLayer::Reshape(CFixedCNNBlob& blob) const {
  const FixedBlobShape& in = blob.input().shape;
  const int k = record_.kernel_size;
  const int height = in.h + 2 * record_.pad_size;
  const int width = in.w + 2 * record_.pad_size;
  const auto workspace = CheckedCount({RoundUp(in.c, kBlock), height, RoundUp(width, kBlock)});
  if (in.n != 1 || in.c != record_.input_channels || height < k || width < k || !workspace) {
    return false;
  }
  blob.workspace_count = *workspace;
  if (!blob.SetOutputShape({1, record_.output_channels, (height - k) / record_.stride_h + 1,
                            (width - k) / record_.stride_w + 1})) {
    return false;
  }
  // The im2col matrix holds the window of every output position.
  const ConvGeometry group = GroupGeometry(record_, blob);
  return !PrefersIm2col(group) || CheckedCount({group.taps(), group.positions()}).has_value();
}

bool CFixedConvLayer::ForwardCpu(CFixedCNNBlob& blob) const {
  for (int group = 0; group < record_.group; ++group) ConvolveGroup(blob, group);
  return true;
}

void CFixedConvLayer::ConvolveGroup(CFixedCNNBlob& blob, int group) const {
  const ConvGeometry geometry = GroupGeometry(record_, blob);
  const FixedBlobShape& in = blob.input().shape;
  const int group_count = in.count / record_.group;
  const Requantized input =
      Requantize(blob.input().cpu_data().subspan(group * group_count, group_count));
  const std::vector<int8_t> padded =
      PadPlanesS8(input.values.data(), geometry.input_channels, in.w, in.h, Border(record_), 0);

  const int first = group * geometry.output_channels;
  std::vector<int32_t> multipliers(geometry.output_channels);
  for (int o = 0; o < geometry.output_channels; ++o) {
    multipliers[o] = OutputMultiplier(input.scale, weight_scale_[first + o]);
  }

  const ConvArgs args{geometry,
                      padded.data(),
                      &weights_[first * geometry.taps()],
                      {&bias_[first], multipliers.data()},
                      record_.accumulate_16bit != 0,
                      blob.cpu_data + first * geometry.positions()};
  PrefersIm2col(geometry) ? ConvIm2colGemm(args) : ConvDirect(args);
}

bool CFixedConvLayer::ForwardCpuScalar(CFixedCNNBlob& blob) const {
  if (record_.group != 1) return false;
  const ConvGeometry geometry = GroupGeometry(record_, blob);
  const FixedBlobShape& in = blob.input().shape;
  const std::vector<int16_t> padded =
      PadPlanesS16(blob.input().cpu_data().data(), in.c, in.w, in.h, Border(record_), 0);
  const std::vector<int> taps = geometry.TapTable();
  int16_t* output = blob.cpu_data;
  for (int o = 0; o < geometry.output_channels; ++o) {
    const int8_t* weights = &weights_[o * taps.size()];
    const float rate = weight_scale_[o] == 0 ? 0 : 1 / weight_scale_[o];
    for (int y = 0; y < geometry.output_height; ++y) {
      for (int x = 0; x < geometry.output_width; ++x) {
        const int16_t* window = &padded[geometry.WindowOffset(x, y)];
        int64_t sum = 0;
        for (size_t t = 0; t < taps.size(); ++t) sum += weights[t] * window[taps[t]];
        *output++ = WrapToS16(RoundHalfAway(static_cast<float>(sum) * rate + bias_[o]));
      }
    }
  }
  return true;
}

// In the order of fixed_conv2d_kernel_program, which knows no groups: the weights between channels
// of different groups are 0.
std::vector<int8_t> CFixedConvLayer::PackWeights() const {
  const int window = record_.kernel_size * record_.kernel_size;
  const int group_inputs = record_.input_channels / record_.group;
  const int group_outputs = record_.output_channels / record_.group;
  const int inputs = RoundUp(record_.input_channels, kBlock);
  std::vector<int8_t> packed(RoundUp(record_.output_channels, kBlock) * window * inputs);
  const int8_t* weight = weights_.data();
  for (int o = 0; o < record_.output_channels; ++o) {
    const int first_input = o / group_outputs * group_inputs;
    for (int c = first_input; c < first_input + group_inputs; ++c) {
      for (int t = 0; t < window; ++t) {
        packed[((o / kBlock * window + t) * inputs + c) * kBlock + o % kBlock] = *weight++;
      }
    }
  }
  return packed;
}

bool CFixedConvLayer::PrepareOpenCL() {
  std::vector<int16_t> rates;
  for (const float scale : weight_scale_) {
    const int32_t rate = OutputMultiplier(1, scale);
    if (rate != WrapToS16(rate)) return false;
    rates.push_back(WrapToS16(rate));
  }
  packed_weights_ = Upload(PackWeights());
  bias_buffer_ = Upload(bias_);
  weight_rate_ = Upload(rates);
  return packed_weights_ && bias_buffer_ && weight_rate_;
}

bool CFixedConvLayer::EnqueuePadInput(CFixedCNNBlob& blob) const {
  const FixedBlobShape& in = blob.input().shape;
  const int height = in.h + 2 * record_.pad_size;
  return Launch(Kernel::kPadInput, {blob.workspace_count / height / kBlock, height},
                blob.input().opencl_data(), in.h, in.w, in.c, blob.opencl_workspace,
                record_.pad_size);
}

bool CFixedConvLayer::ForwardOpenCL(CFixedCNNBlob& blob) const {
  const FixedBlobShape& in = blob.input().shape;
  const FixedBlobShape& out = blob.output_shape();
  return EnqueuePadInput(blob) &&
         Launch(Kernel::kConv, {DivideUp(out.c, kBlock) * DivideUp(out.w, kBlock), out.h},
                blob.opencl_workspace, packed_weights_, bias_buffer_, weight_rate_,
                RoundUp(in.c, kBlock), RoundUp(in.w + 2 * record_.pad_size, kBlock), out.c, out.w,
                record_.kernel_size, record_.stride_w, record_.stride_h, kQ15Shift,
                cl_int{fused_relu_}, blob.opencl_data);
}

}  // namespace facecnn
