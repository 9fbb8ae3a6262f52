// The operators that move the elements of images about.
#include "tests/vexa/ops/plain_loops.h"
#include "vexa/ops/common/pad_base.h"

namespace vexa::test {
namespace {

// Two entries of six channels, five rows and seven columns. The bounds in OrZero and the index
// lists further down are written out for exactly these sizes.
const TestTensor kImages = RandomFloats({2, 6, 5, 7});
const Indexed x(kImages);

// Indexed checks its indices, so padding positions have to be caught here before x is read.
double OrZero(index_t batch, index_t channel, index_t row, index_t column) {
  return row >= 0 && row < 5 && column >= 0 && column < 7 ? x(batch, channel, row, column) : 0;
}

TEST(SpaceToBatch, DealsOutPaddedTilesThatBatchToSpaceGathersAgain) {
  const Arg block = {"block_shape", {2, 3}};
  const Shape margins = {3, 0, 1, 4};
  // Padding makes the images 5 + 3 = 8 rows by 7 + 1 + 4 = 12 columns, which 2x3 blocks split into
  // six tiles of 4x4. The tile number is the slower part of the output batch. Batch 9, row 2,
  // column 1 is image 1, tile 4, hence input row 2 * 2 + 1 - 3 = 2 and column 1 * 3 + 1 - 1 = 3.
  const TestTensor tiles = Tabulate({12, 6, 4, 4}, [](auto i) {
    const index_t tile = i[0] / 2;
    return OrZero(i[0] % 2, i[1], i[2] * 2 + tile / 3 - 3, i[3] * 3 + tile % 3 - 1);
  });
  // Both sides of the uint8 row go through this same mapping, so its rounding cannot make them
  // differ: 0.5 becomes 178 and the zeros of the padding become 128.
  const auto quantized = [](const TestTensor& nchw) {
    std::vector<uint8_t> codes;
    for (const float value : nchw.values())
      codes.push_back(static_cast<uint8_t>(128 + 100 * value));
    return Permuted(TestTensor::Of(nchw.shape, codes), kNchwToNhwc);
  };
  ExpectOutputs({
      {"SpaceToBatchND", {kImages}, {block, {"paddings", margins}}, tiles},
      {"BatchToSpaceND", {tiles}, {block, {"crops", margins}}, kImages},
      {"BatchToSpaceND",
       {quantized(tiles)},
       {block, {"crops", margins}, {"T", DT_UINT8}},
       quantized(kImages)},
  });
}

TEST(ImageLayout, MovesChannelsPatchesAndWindows) {
  const TestTensor window = Counting({1, 1, 2, 3});
  // Only the shape of window matters to the result. Offset -1 keeps its axis whole, which is why
  // two batch entries remain although window has one.
  const TestTensor cropped =
      Tabulate({2, 1, 2, 3}, [](auto i) { return x(i[0], 5, i[2] + 1, i[3] + 4); });
  ExpectOutputs({
      {"ChannelShuffle",
       {kImages},
       {{"group", 2}},
       Tabulate(kImages.shape,
                [](auto i) {
                  // Two groups of three channels are interleaved, so output channel 1 is the first
                  // channel of the second group, input channel 3.
                  return x(i[0], std::array{0, 3, 1, 4, 2, 5}[i[1]], i[2], i[3]);
                })},
      {"Crop", {kImages, window}, {{"offset", {-1, 5, 1, 4}}}, cropped},
      {"Crop", {kImages, window}, {{"offset", {-1, 1, 4, 5}}, kNhwcModel}, cropped},
      // The paddings are 2 rows and 2 columns.
      {"ExtractImagePatches",
       {kImages},
       {{"kernels", {2, 3}}, {"strides", {1, 2}}, {"dilations", {2, 1}}},
       Tabulate({2, 36, 5, 4},
                [](auto i) {
                  // The 36 output channels are six taps of six channels, the channel varying
                  // fastest. Channel 27 is tap 4 of channel 3: kernel row 1 and column 1, so it
                  // reads input row i[2] + 1 * 2 - 1 and column i[3] * 2 + 1 - 1.
                  const index_t tap = i[1] / 6;
                  return OrZero(i[0], i[1] % 6, i[2] + tap / 3 * 2 - 1, i[3] * 2 + tap % 3 - 1);
                })},
  });
}

TEST(Pad, FillsOrMirrorsEveryAxis) {
  const Arg paddings = {"paddings", {1, 0, 2, 1, 0, 3, 0, 2}};  // NHWC
  // NCHW, unlike the paddings: 2 + 1, 6 + 2, 5 + 3 and 7 + 3.
  const Shape padded = {3, 8, 8, 10};
  // The input index for each output index of each axis.
  const auto picked = [&](const std::array<Shape, 4>& from) {
    return Tabulate(padded, [&](auto i) {
      // A -1 on any one axis is enough to make the element padding.
      const Shape index = {from[0][i[0]], from[1][i[1]], from[2][i[2]], from[3][i[3]]};
      return std::ranges::min(index) < 0 ? 9 : x(index);
    });
  };
  using enum ops::PadType;
  // REFLECT leaves out the edge sample and SYMMETRIC repeats it: past channel 5 the first goes on
  // with 4, 3 and the second with 5, 4.
  ExpectOutputs({
      {"Pad",
       {kImages},
       {paddings, kNhwcModel, {"constant_value", 9.0f}},
       picked({{{-1, 0, 1},
                {0, 1, 2, 3, 4, 5, -1, -1},
                {-1, -1, 0, 1, 2, 3, 4, -1},
                {0, 1, 2, 3, 4, 5, 6, -1, -1, -1}}})},
      {"Pad",
       {kImages},
       {paddings, kNhwcModel, {"pad_type", REFLECT}},
       picked({{{1, 0, 1},
                {0, 1, 2, 3, 4, 5, 4, 3},
                {2, 1, 0, 1, 2, 3, 4, 3},
                {0, 1, 2, 3, 4, 5, 6, 5, 4, 3}}})},
      {"Pad",
       {kImages},
       {paddings, kNhwcModel, {"pad_type", SYMMETRIC}},
       picked({{{0, 0, 1},
                {0, 1, 2, 3, 4, 5, 5, 4},
                {1, 0, 0, 1, 2, 3, 4, 4},
                {0, 1, 2, 3, 4, 5, 6, 6, 5, 4}}})},
  });
}

// The step between outputs is (5 - 1) / (9 - 1) = (7 - 1) / (13 - 1) = 0.5 samples, so output row
// 6 must equal input row 3. The outputs in between are not compared.
TEST(ResizeBicubic, ReadsItsSizeFromAnInputAndTreatsEachImageAlone) {
  // With aligned corners every second output lies on a sample.
  const Indexed doubled(RunOp("ResizeBicubic", {kImages, IntList({9, 13})},
                              {{"align_corners", true}}, {.threads = 3}));
  EXPECT_TRUE(
      Near(Tabulate(kImages.shape, [&](auto i) { return doubled(i[0], i[1], 2 * i[2], 2 * i[3]); }),
           kImages));
}

TEST(ImageLayout, RefusesSizesThatDoNotFit) {
  const Arg block = {"block_shape", {2, 2}};
  // With 2x2 blocks these four 1x1 tiles make one 2x2 image, so crops of 2 + 1 leave nothing of
  // either axis.
  const TestTensor tiles = Counting({4, 1, 1, 1});
  ExpectRefused({
      {"block_size * block_size6", "DepthToSpace", {kImages}, {{"block_size", 2}}},
      {"block_size_ > 0", "DepthToSpace", {kImages}, {{"block_size", 0}}},
      {"dividable by block_size", "SpaceToDepth", {kImages}, {{"block_size", 5}}},
      {"multiple of group. 6", "ChannelShuffle", {kImages}, {{"group", 0}}},
      {"greater than 1", "SpaceToBatchND", {kImages}},
      {"padded input height5", "SpaceToBatchND", {kImages}, {block}},
      {"whole blocks", "BatchToSpaceND", {kImages}, {block}},
      {"must not be negative", "BatchToSpaceND", {tiles}, {block, {"crops", {-1, 0, 0, 0}}}},
      {"Invalid shape", "BatchToSpaceND", {tiles}, {block, {"crops", {2, 1, 2, 1}}}},
      {"dimension 3 is out of bound", "Crop", {kImages, kImages}, {{"offset", {0, 0, 0, 1}}}},
      {"Crop takes inputs of four axes", "Crop", {kImages, kImages}, {{"offset", {0, 0, 0}}}},
      {"kernels needs", "ExtractImagePatches", {kImages}, {{"kernels", {2}}, {"strides", {1, 1}}}},
      {"2 vs 2", "Pad", {kImages}, {{"paddings", {2, 0, 0, 0, 0, 0, 0, 0}}, {"pad_type", 1}}},
      {">= 0", "Pad", {kImages}, {{"paddings", {0, 0, 0, 0, 0, 0, 0, -1}}}},
      {"out_height > 0", "ResizeBicubic", {kImages, IntList({0, 3})}},
      {"empty image", "ResizeBicubic", {Counting({1, 1, 0, 2})}, {{"size", {2, 2}}}},
  });
}

}  // namespace
}  // namespace vexa::test
