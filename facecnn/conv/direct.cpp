// Convolution straight from the padded input: eight neighbouring outputs in a vector, and several
// output channels for each load of the input.
#include <algorithm>
#include <span>

#include "facecnn/conv/conv_kernel.h"
#include "platform/neon.h"

namespace facecnn {
namespace {

constexpr int kLanes = 8;

// The sums of eight outputs. Add takes one product in each lane, or the sum of two.
struct ExactSums {
  int32x4_t low = vdupq_n_s32(0);
  int32x4_t high = vdupq_n_s32(0);

  void Add(int16x8_t products) {
    low = vaddq_s32(low, vmovl_s16(vget_low_s16(products)));
    high = vaddq_s32(high, vmovl_s16(vget_high_s16(products)));
  }
  void Store(int32_t* sums) const {
    vst1q_s32(sums, low);
    vst1q_s32(sums + 4, high);
  }
  static int32_t Reduce(int32_t exact_sum) { return exact_sum; }
};

struct Acc16Sums {
  int16x8_t lanes = vdupq_n_s16(0);

  void Add(int16x8_t products) { lanes = vaddq_s16(lanes, products); }
  void Store(int32_t* sums) const {
    vst1q_s32(sums, vmovl_s16(vget_low_s16(lanes)));
    vst1q_s32(sums + 4, vmovl_s16(vget_high_s16(lanes)));
  }
  static int32_t Reduce(int32_t exact_sum) { return WrapToS16(exact_sum); }
};

// Eight inputs that are kStride apart. With a stride of 2 this reads one byte beyond the last.
template <int kStride>
int8x8_t LoadInputs(const int8_t* input) {
  if constexpr (kStride == 1) return vld1_s8(input);
  return vmovn_s16(vreinterpretq_s16_s8(vld1q_s8(input)));
}

// The filters of kChannels neighbouring output channels, which slide along the input together.
template <class Sums, int kChannels, int kStride>
class FilterBlock {
 public:
  FilterBlock(const ConvArgs& args, std::span<const int> taps, int first_channel)
      : taps_(taps),
        weights_(args.weights + first_channel * taps.size()),
        stage_{args.stage.bias + first_channel, args.stage.multiplier + first_channel},
        broadcast_(taps.size() * kChannels * kLanes) {
    int8_t* next = broadcast_.data();
    for (size_t t = 0; t < taps.size(); ++t) {
      for (int c = 0; c < kChannels; ++c) {
        next = std::fill_n(next, kLanes, weights_[c * taps.size() + t]);
      }
    }
  }

  // Computes `length` outputs of each channel, into planes that are `plane_size` apart. Vector
  // loads serve only the first `vector_length`.
  void Slide(const int8_t* window, int length, int vector_length, int16_t* output,
             int plane_size) const {
    int x = 0;
    if (vector_length >= kLanes) {
      for (; x < vector_length; x += kLanes) {
        x = std::min(x, vector_length - kLanes);  // the last step overlaps the one before
        EightOutputs(window + x * kStride, output + x, plane_size);
      }
    }
    for (; x < length; ++x) {
      for (int c = 0; c < kChannels; ++c) {
        const int32_t sum = WindowSum(window + x * kStride, taps_, weights_ + c * taps_.size());
        output[c * plane_size + x] = stage_(c, Sums::Reduce(sum));
      }
    }
  }

 private:
  void EightOutputs(const int8_t* window, int16_t* output, int plane_size) const {
    const auto weight = [this](size_t tap, int channel) {
      return vld1_s8(&broadcast_[(tap * kChannels + channel) * kLanes]);
    };
    Sums sums[kChannels];
    size_t t = 0;
    for (; t + 2 <= taps_.size(); t += 2) {
      const int8x8_t first = LoadInputs<kStride>(window + taps_[t]);
      const int8x8_t second = LoadInputs<kStride>(window + taps_[t + 1]);
      for (int c = 0; c < kChannels; ++c) {
        sums[c].Add(vmlal_s8(vmull_s8(first, weight(t, c)), second, weight(t + 1, c)));
      }
    }
    if (t < taps_.size()) {
      const int8x8_t last = LoadInputs<kStride>(window + taps_[t]);
      for (int c = 0; c < kChannels; ++c) sums[c].Add(vmull_s8(last, weight(t, c)));
    }
    for (int c = 0; c < kChannels; ++c) {
      int32_t lanes[kLanes];
      int16_t outputs[kLanes];
      sums[c].Store(lanes);
      for (int i = 0; i < kLanes; ++i) outputs[i] = stage_(c, lanes[i]);
      std::copy_n(outputs, kLanes, output + c * plane_size);
    }
  }

  std::span<const int> taps_;
  const int8_t* weights_;
  OutputStage stage_;
  std::vector<int8_t> broadcast_;  // by tap and channel, each weight eight times
};

// With both strides 1 the padded plane is walked as one long row. The outputs whose windows
// straddle two rows are computed and dropped.
template <class Sums, int kChannels>
void Stride1Kernel(const ConvArgs& args, std::span<const int> taps, int first_channel) {
  const int length = (args.output_height - 1) * args.input_width + args.output_width;
  std::vector<int16_t> long_rows(size_t{kChannels} * length);
  const FilterBlock<Sums, kChannels, 1> filters(args, taps, first_channel);
  filters.Slide(args.input, length, length, long_rows.data(), length);

  int16_t* output = args.output + first_channel * args.positions();
  for (int c = 0; c < kChannels; ++c) {
    for (int y = 0; y < args.output_height; ++y) {
      output =
          std::copy_n(&long_rows[c * length + y * args.input_width], args.output_width, output);
    }
  }
}

template <class Sums, int kChannels>
void Stride2Kernel(const ConvArgs& args, std::span<const int> taps, int first_channel) {
  const FilterBlock<Sums, kChannels, 2> filters(args, taps, first_channel);
  const int width = args.output_width;
  int16_t* output = args.output + first_channel * args.positions();
  for (int y = 0; y < args.output_height; ++y) {
    // A vector load for the very last output could read beyond the input.
    const int vector_width = y + 1 < args.output_height ? width : width - 1;
    filters.Slide(args.input + args.WindowOffset(0, y), width, vector_width, output + y * width,
                  args.positions());
  }
}

void AnyStrideKernel(const ConvArgs& args, std::span<const int> taps, int channel) {
  const int8_t* weights = args.weights + channel * taps.size();
  int16_t* output = args.output + channel * args.positions();
  for (int y = 0; y < args.output_height; ++y) {
    for (int x = 0; x < args.output_width; ++x) {
      const int8_t* window = args.input + args.WindowOffset(x, y);
      *output++ = args.stage(channel, WindowSum(window, taps, weights));
    }
  }
}

// `block` makes `block_channels` output channels at once, `single` those that are left over.
struct KernelChoice {
  using Kernel = void (*)(const ConvArgs& args, std::span<const int> taps, int first_channel);
  Kernel single;
  Kernel block = single;
  int block_channels = 1;
};

template <class Sums>
KernelChoice ChooseKernels(const ConvGeometry& conv) {
  constexpr KernelChoice kConv1x1{Stride1Kernel<Sums, 1>, Stride1Kernel<Sums, 4>, 4};
  constexpr KernelChoice kConv3x3S1{Stride1Kernel<Sums, 1>, Stride1Kernel<Sums, 2>, 2};
  constexpr KernelChoice kConvKxKS1{Stride1Kernel<ExactSums, 1>};  // has no 16-bit form
  constexpr KernelChoice kConv3x3S2{Stride2Kernel<Sums, 1>, Stride2Kernel<Sums, 2>, 2};
  constexpr KernelChoice kConvKxKS2{Stride2Kernel<Sums, 1>};

  const int k = conv.kernel_size;
  if (conv.stride_w == 1 && conv.stride_h == 1) {
    return k == 1 ? kConv1x1 : k == 3 ? kConv3x3S1 : kConvKxKS1;
  }
  if (conv.stride_w == 2) return k == 3 && conv.stride_h == 2 ? kConv3x3S2 : kConvKxKS2;
  return {AnyStrideKernel};
}

}  // namespace

void ConvDirect(const ConvArgs& args) {
  const std::vector<int> taps = args.TapTable();
  const KernelChoice kernels =
      args.accumulate_16bit ? ChooseKernels<Acc16Sums>(args) : ChooseKernels<ExactSums>(args);
  int channel = 0;
  for (; channel + kernels.block_channels <= args.output_channels;
       channel += kernels.block_channels) {
    kernels.block(args, taps, channel);
  }
  for (; channel < args.output_channels; ++channel) kernels.single(args, taps, channel);
}

}  // namespace facecnn
