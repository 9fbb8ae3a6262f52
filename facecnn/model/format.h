// The file format of a fixed-point network. It is little-endian throughout:
//
//   ModelHeader
//   LayerRecord            for each layer, in the order in which they run
//   int32                  the bytes of all chunks that follow
//   ChunkHeader and chunk  for each layer: the record of its type, then that record's arrays
//
// Every record has an `output_scale`: the real value of one unit of the layer's 16-bit output.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

namespace facecnn {

static_assert(std::endian::native == std::endian::little, "records are copied as they are");

inline constexpr char kModelVersion[] = "0.3";
inline constexpr int kMaxLayerLinks = 128;  // inputs, or outputs, of one layer

enum class LayerType : int32_t {
  kInput = 0,
  kConv = 1,
  kPooling = 2,
  kInnerProduct = 3,
  kBatchNorm = 4,
  kSoftmax = 6,
  kConcat = 7,
  kPRelu = 8,
  kRelu = 9,
  kSplit = 10,
  kTiling = 11,
  kScale = 12,
  kEltwise = 13,
  kDropout = 14,
  kReshape = 19,
  kShuffleChannel = 21,
  kSlice = 22,
};

// The names of the layer types. Files use the numbers of LayerType, which differ from the positions
// here for dropout and reshape.
inline constexpr std::array<std::string_view, 23> kLayerTypeNames = {
    "FixedInput",          "FixedConvolution", "FixedPooling",
    "FixedInnerProduct",   "FixedBatchNorm",   "LRN",
    "FixedSoftmax",        "FixedConcat",      "FixedPReLU",
    "FixedReLU",           "FixedSplit",       "FixedTiling",
    "FixedScale",          "FixedEltwise",     "Permute",
    "Normalize",           "PriorBox",         "Flatten",
    "FixedReshape",        "FixedDropout",     "DetectionOutput",
    "FixedShuffleChannel", "FixedSlice"};

struct ModelHeader {
  char version[32];
  int32_t width, height, channels;  // the input that the network was made for
  int32_t layer_count;
};
static_assert(sizeof(ModelHeader) == 48);

// A layer's inputs are its bottoms, its outputs its tops.
struct LayerRecord {
  LayerType type;
  char name[128];
  int32_t bottom_count;
  int32_t top_count;
  std::array<int32_t, kMaxLayerLinks> bottom_layers;   // who makes each input; -1 beyond the count
  std::array<int32_t, kMaxLayerLinks> bottom_outputs;  // and as which of its outputs
};
static_assert(sizeof(LayerRecord) == 1164);

// One input of a layer: an output of an earlier layer.
struct Bottom {
  int layer;
  int output = 0;
};

struct ChunkHeader {
  int32_t layer_index;
  int32_t length;  // bytes
};

struct InputRecord {
  float output_scale;
};

// Followed by the arrays of ConvParams, with a filler byte after an odd number of weights.
struct ConvRecord {
  int32_t input_channels;
  int32_t output_channels;
  int32_t kernel_size;
  int32_t unused_3 = 1;
  int32_t pad_size = 0;
  int32_t stride_w = 1;
  int32_t stride_h = 1;
  int32_t group = 1;
  int32_t unused_8 = 1;
  float output_scale = 1;
  int32_t accumulate_16bit = 0;  // not 0: the CPU may sum in 16 bits

  // The weights of one output channel.
  int taps() const { return input_channels / group * kernel_size * kernel_size; }
};
static_assert(sizeof(ConvRecord) == 44);

// output ≈ bias + Σ weight·input / weight_scale, in the integer units of input and output.
struct ConvParams {
  ConvRecord record;
  std::vector<int8_t> weights;      // by output channel, input channel of the group, row, column
  std::vector<int16_t> bias;        // by output channel
  std::vector<float> weight_scale;  // by output channel; 0 leaves only the bias
};

enum class PoolingMethod : int32_t { kMax = 0, kAverage = 1 };

struct PoolingRecord {
  int32_t unused[2] = {};
  int32_t stride_w;
  int32_t stride_h;
  int32_t kernel_size;
  int32_t pad_size;
  PoolingMethod method;
  float output_scale = 1;
};

// Followed by int16 weights[outputs][inputs] and int32 biases[outputs].
struct InnerProductRecord {
  int32_t inputs;
  int32_t outputs;
  int32_t unused = 0;
  float output_scale = 1;
  int32_t shift;
};

// Followed by int16 means[channels] and int16 multipliers[channels].
struct BatchNormRecord {
  int32_t channels;
  int32_t unused = 0;
  float output_scale = 1;
  int32_t shift;
};

struct SoftmaxRecord {
  int32_t unused[2] = {};
  int32_t axis = 1;  // 0 to 3 for n, c, h, w
  float output_scale = 1;
  int32_t output_one = 1024;  // the output for a probability of 1
};

struct ConcatRecord {
  int32_t axis = 1;  // 0 to 3 for n, c, h, w
  float output_scale = 1;
};

// Followed by int16 slopes[channels], the multipliers of negative inputs.
struct PReluRecord {
  int32_t channels;
  float output_scale = 1;
  int32_t positive_multiplier;
  int32_t shift;
};

struct ReluRecord {
  float negative_slope = 0;
  float output_scale = 1;
};

struct SplitRecord {
  float output_scale = 1;
};

struct TilingRecord {
  int32_t factor = 1;
  float output_scale = 1;
};

// Followed by int16 scales[channels] and int32 biases[channels].
struct ScaleRecord {
  int32_t channels;
  int32_t rounded_channels;  // so many leading channels round; the others truncate
  int32_t unused = 0;
  float output_scale = 1;
  int32_t shift;
};

enum class EltwiseOperation : int32_t { kProduct = 0, kWeightedSum = 1, kMax = 2 };

// Followed by one int16 coefficient for each input.
struct EltwiseRecord {
  EltwiseOperation operation;
  int32_t coefficient_shift;
  float output_scale = 1;
};

struct DropoutRecord {
  int32_t multiplier;
  int32_t shift;
  float output_scale = 1;
};

struct ReshapeRecord {
  // n, c, h, w. A positive target is the dimension, the first negative one is inferred from the
  // others, and 0 or a later negative keeps the input's.
  std::array<int32_t, 4> targets;
  float output_scale = 1;
};

struct ShuffleChannelRecord {
  int32_t group = 1;
  float output_scale = 1;
};

// Followed by int32 channels[slices].
struct SliceRecord {
  float output_scale = 1;
  int32_t unused[2] = {};
  int32_t slices;
  int32_t unused_4 = 0;
};

}  // namespace facecnn
