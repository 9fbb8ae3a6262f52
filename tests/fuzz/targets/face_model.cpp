// A face model: loaded, run for each of its outputs, and used by both kinds of detector.
#include <cstring>

#include "facecnn/detect/fixed_face_detector.h"
#include "facecnn/model/face_graph.h"
#include "tests/fuzz/awkward_values.h"

namespace fuzz {
namespace {

using namespace facecnn;
using enum LayerType;
using Shorts = std::vector<int16_t>;
using Ints = std::vector<int32_t>;

constexpr Size kDetectorSize = {64, 20};  // the least that is searched

// Narrow types wrap round: as uint8_t, element 7 is 259 - 256 = 3. As 37 is odd, all 256 byte
// values occur before the ramp repeats.
template <typename T>
std::vector<T> ramp(size_t count) {
  std::vector<T> values(count);
  for (size_t i = 0; i < count; ++i) values[i] = static_cast<T>(i * 37);
  return values;
}

// At the size that its header names, if that is small.
bool run_network(std::span<const uint8_t> model) {
  CFixedCNNFaceCls net;
  if (!net.LoadModel(model, Backend::kCpu)) return false;
  ModelHeader header;
  // Read only once LoadModel has accepted the bytes, as nothing here checks that they fill a
  // header. Copied because the span need not be aligned for one.
  std::memcpy(&header, model.data(), sizeof header);
  // The remainders hold the input to 69 x 39 x 8 values and leave the seeds' sizes, such as 19 x 6
  // x 4, as they are. A width of 70 becomes 0, which is left for CreateBlobs to judge.
  const int width = header.width % 70, height = header.height % 40, channels = header.channels % 9;
  const auto context = net.CreateBlobs(width, height, channels);
  if (!context) return false;

  const std::vector<float> means(channels, kPixelMean), rates(channels, kPixelRate);
  if (!net.Forward(*context, {ramp<uint8_t>(width * height * channels), means, rates}))
    return false;
  for (int i = 0; i < header.layer_count; ++i) net.GetOutputByIndex(*context, i);
  return true;
}

// Sends the model down both detection paths, whichever kind it was built for, and drops what they
// find. If Create refuses it, run still tries it as a plain network.
void run_detectors(std::span<const uint8_t> model) {
  static const Bytes pixels = ramp<uint8_t>(3 * kDetectorSize.area());
  FixedFaceDetector detector;
  if (!detector.Create(model, std::nullopt, Backend::kCpu)) return;
  const Size frame = {4000, 1250};
  const FaceRecords faces = detector.DetectAtSize({pixels.data(), kDetectorSize}, 0, 1, frame);
  SelectFaces(detector.FilterFaces(faces), frame, FaceDetector::kDefaultMinFaceDivisor);
  detector.DetectRfcn({pixels.data(), kDetectorSize}, 0);
}

// The arrays follow the record in a fixed order: taps() signed bytes for each output, then a short
// and a float for each. Their lengths come from the record, so it must be complete before the
// call.
Bytes conv(const ConvRecord& record) {
  const int outputs = record.output_channels;
  return Pack(ConvParams{record, ramp<int8_t>(outputs * record.taps()), Shorts(outputs, 1),
                         std::vector<float>(outputs, 900)});
}

// The input is added first, which is why the bottoms below name it as 0.
ModelWriter begin_model(int width, int height, int channels) {
  ModelWriter model(width, height, channels);
  model.Add(kInput, "input", {}, Pack(InputRecord{1.f / 64}));
  return model;
}

// Puts the layer under test between the input and a reader. The records in seeds are sized for
// this input: inner_product takes 19 * 6 * 4 = 456 values, so a new size here needs new records
// there.
Seed one_layer(const char* name, LayerType type, const Bytes& chunk, int inputs = 1,
               int outputs = 1) {
  ModelWriter model = begin_model(19, 6, 4);
  const int layer = model.Add(type, name, std::vector<Bottom>(inputs, {0}), chunk, outputs);
  // Reads the last output, so a layer with two, such as split, has its output 1 used.
  model.Add(kRelu, "reader", {{layer, outputs - 1}}, Pack(ReluRecord{}));
  return {name, model.Finish()};
}

// One value for each cell and channel of the image, and heads that read those.
Seed detector(const char* name, int channels, std::vector<std::pair<const char*, int>> heads) {
  ModelWriter model = begin_model(16, 16, channels);
  const int cells = model.Add(kPooling, "cells", {{0}},
                              Pack(PoolingRecord{{}, 16, 16, 16, 0, PoolingMethod::kMax}));
  for (const auto& [head, outputs] : heads) {
    ConvRecord record = {channels, outputs, 1};
    record.output_scale = 0.1;
    model.Add(kConv, head, {{cells}}, conv(record));
  }
  return {name, model.Finish()};
}

}  // namespace

bool run(std::span<const uint8_t> model) {
  // Named so that it lasts through both calls; a temporary would end with this line.
  const AllocationLimit limit(256 << 10);
  run_detectors(model);
  return run_network(model);
}

std::vector<Seed> seeds() {
  using enum EltwiseOperation;
  const Shorts shorts = ramp<int16_t>(4);
  return {
      one_layer("conv_3x3", kConv, conv({4, 4, 3, 1, 1})),
      one_layer("conv_1x1", kConv, conv({4, 9, 1, 1, 0, 1, 1, 1, 1, 1, 1})),
      one_layer("conv_grouped", kConv, conv({4, 4, 5, 1, 2, 2, 2, 4})),
      one_layer("conv_strided", kConv, conv({4, 2, 3, 1, 0, 3, 3})),
      one_layer("pooling", kPooling, Pack(PoolingRecord{{}, 2, 2, 3, 1, PoolingMethod::kAverage})),
      one_layer("inner_product", kInnerProduct,
                Pack(InnerProductRecord{456, 1, 0, 1, 8}, ramp<int16_t>(456), Ints{5})),
      one_layer("batch_norm", kBatchNorm, Pack(BatchNormRecord{4, 0, 1, 8}, shorts, shorts)),
      one_layer("softmax", kSoftmax, Pack(SoftmaxRecord{})),
      one_layer("concat", kConcat, Pack(ConcatRecord{}), 2),
      one_layer("prelu", kPRelu, Pack(PReluRecord{4, 1, 256, 8}, shorts)),
      one_layer("relu", kRelu, Pack(ReluRecord{0.1})),
      one_layer("split", kSplit, Pack(SplitRecord{}), 1, 2),
      one_layer("tiling", kTiling, Pack(TilingRecord{2})),
      one_layer("scale", kScale, Pack(ScaleRecord{4, 2, 0, 1, 8}, shorts, ramp<int32_t>(4))),
      one_layer("eltwise", kEltwise, Pack(EltwiseRecord{kWeightedSum, 14}, Shorts{9, 7}), 2),
      one_layer("dropout", kDropout, Pack(DropoutRecord{128, 8})),
      one_layer("reshape", kReshape, Pack(ReshapeRecord{{0, 2, -1, 0}})),
      one_layer("shuffle", kShuffleChannel, Pack(ShuffleChannelRecord{2})),
      one_layer("slice", kSlice, Pack(SliceRecord{1, {}, 2}, Ints{1, 3}), 1, 2),
      detector("detector", 1, {{kScoreHead, 2 * kSubCells}, {kBoxHead, 4 * kSubCells}}),
      detector("two_stage_detector", 3,
               {{"rpn_cls_score", 10}, {"rpn_bbox_pred", 20}, {"rfcn_cls", 18}, {"rfcn_bbox", 72}}),
  };
}

// Most of a model is filler, which repeats one word.
void mutate(Bytes& model, Random& random) {
  // Also keeps the unsigned size - 6 below from wrapping round.
  if (model.size() < sizeof(ModelHeader)) return;
  for (int attempt = 0; attempt < 200; ++attempt) {
    // Even offsets with four bytes on either side: at size 100 the draw is 0 to 46, so the last
    // offset is 96.
    const size_t offset = 4 + 2 * below((model.size() - 6) / 2, random);
    const bool is_filler = std::memcmp(&model[offset - 4], &model[offset], 4) == 0;
    // A word on the four-byte grid is taken at once, one off it a quarter of the time. After 200
    // misses the model stays unchanged.
    if (!is_filler && (offset % 4 == 0 || below(4, random) == 0)) {
      return put_awkward_word(model, offset, random);
    }
  }
}

}  // namespace fuzz
