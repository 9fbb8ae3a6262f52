/*
 * Follows face proposals from raw network outputs to scored boxes, first stage by stage and then
 * through a whole detector. The fixture's four output blobs start without a face; a test writes
 * logits and deltas into single cells, runs the generator and compares the boxes. Pooling and
 * suppression are also checked alone, on hand-made input. The last test assembles a small model,
 * so that the same stages run from an image.
 */
#include <gmock/gmock.h>

#include <cmath>

#include "facecnn/detect/fixed_face_detector.h"
#include "facecnn/detect/rfcn_proposals.h"
#include "tests/facecnn/layer_fixture.h"

namespace facecnn {
namespace {

using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::FloatEq;
using ::testing::IsEmpty;
using ::testing::SizeIs;

MATCHER_P(HasBox, box, "") {
  const auto [x1, y1, x2, y2] = arg.box;
  *result_listener << x1 << ' ' << y1 << ' ' << x2 << ' ' << y2;
  return std::abs(x1 - box.x1) + std::abs(y1 - box.y1) + std::abs(x2 - box.x2) +
             std::abs(y2 - box.y2) <
         0.01f;
}

// Outputs for an input of 128 x 128 pixels in which nothing is a face yet.
class Rfcn : public testing::Test {
 protected:
  static constexpr int kPlane = 8 * 8;
  static FloatBlob Blob(int channels) {
    return {{1, channels, 8, 8, channels * kPlane}, std::vector<float>(channels * kPlane)};
  }
  // Sets whole planes, which suits the score and map blobs; box_deltas keeps the 20 values of a
  // cell side by side, as Propose addresses it.
  static void Fill(FloatBlob& blob, int first_channel, int channels, float value) {
    std::fill_n(&blob.values[first_channel * kPlane], channels * kPlane, value);
  }

  // Background logits stay at 0, so each anchor's face share starts at 1 / (1 + e^10), about 0.005
  // %.
  Rfcn() { Fill(outputs_.class_scores, 5, 5, -10); }

  void Propose(int x, int y, int anchor, float logit, const BoxDeltas& deltas = {}) {
    outputs_.class_scores.values[(5 + anchor) * kPlane + y * 8 + x] = logit;
    std::memcpy(&outputs_.box_deltas.values[(y * 8 + x) * 20 + 4 * anchor], &deltas,
                sizeof(deltas));
  }
  RfcnProposals Generate(size_t capacity = 100) {
    return GenerateRfcnProposals(config_, outputs_, {128, 128}, capacity);
  }

  RfcnProposalConfig config_;
  RfcnOutputs outputs_{Blob(10), Blob(20), Blob(18), Blob(72)};
};

TEST_F(Rfcn, DecodesClipsAndDropsSlivers) {
  EXPECT_THAT(Generate(), IsEmpty());
  Propose(1, 0, 0, 0, {0, -0.2f, 0, 0});  // 10 pixels high once clipped
  // The anchor's 20 pixels of height double to 40, from 17.25 to 56.25 with both ends counted, and
  // 0.5 moves it right by 10.
  Propose(3, 2, 0, 0, {0.5f, 0, 0, std::log(2.0f)});
  // A plain exponential of this logit overflows even a double, yet the proposal must come out,
  // clipped at 127 on the right.
  Propose(7, 6, 1, 1000);
  const RfcnProposals faces = Generate();
  EXPECT_THAT(faces, ElementsAre(HasBox(FloatBox{53.25f, 17.25f, 72.25f, 56.25f}),
                                 HasBox(FloatBox{97.25f, 81.25f, 127, 120.25f})));
  EXPECT_THAT(faces, testing::Each(Field(&RfcnProposal::score, FloatEq(50))));

  EXPECT_THAT(Generate(1), SizeIs(1));
  // Uncapped, two faces come out; with two places only one does, as the sliver uses up a place
  // before it is dropped.
  config_.pre_nms_cap = 2;
  EXPECT_THAT(Generate(), SizeIs(1));
  outputs_.box_maps = Blob(36);
  EXPECT_THAT(Generate(), IsEmpty());
}

TEST_F(Rfcn, TheBestOfOverlappingProposalsIsRescoredAndRefined) {
  Propose(3, 3, 2, 0);
  Propose(4, 3, 2, 1);
  Propose(4, 4, 2, 1);
  // Each neighbour is 16 pixels away from an 80 pixel box and overlaps it by 64 / 96 = 2/3. Of the
  // two equal logits the earlier cell wins.
  EXPECT_THAT(Generate(), ElementsAre(HasBox(FloatBox{29.25f, 13.25f, 108.25f, 92.25f})));

  // A bin is 5/3 cells wide and takes two samples on each side.
  const float gain = 4 / (25.0f / 9);
  // The pooled face logit becomes log(3) against 0, a share of 3 / (3 + 1) = 75 %.
  Fill(outputs_.class_maps, 9, 9, std::log(3.0f) / gain);
  // A pooled delta of 0.1 moves the box by 0.1 * 80 = 8 pixels, from 29.25 to 37.25.
  Fill(outputs_.box_maps, 4 * 9, 9, 0.1f / gain);
  const RfcnProposals faces = Generate();
  ASSERT_THAT(faces, ElementsAre(HasBox(FloatBox{37.25f, 13.25f, 116.25f, 92.25f})));
  EXPECT_NEAR(faces[0].score, 75, 0.01);

  // The share is now 0.24 / 1.24, about 19 %, too low to be reported.
  Fill(outputs_.class_maps, 9, 9, std::log(0.24f) / gain);
  EXPECT_THAT(Generate(), IsEmpty());
}

TEST(PsRoiPool, EachBinSamplesItsOwnMap) {
  FloatBlob maps{{1, 4, 3, 3, 36}, {}};
  // Map c lies 9 * c above the first, hence 2, 3 + 9, 5 + 18 and 6 + 27.
  for (int i = 0; i < 36; ++i) maps.values.push_back(i);
  // Samples at 0.5 and 1.5 on both axes, where the maps' ramp is 2, 3, 5 and 6.
  EXPECT_THAT(PsRoiPoolBilinear(maps, {1, 1, 4, 4}, {1, 2, 0.5f}), ElementsAre(2, 12, 23, 33));
  EXPECT_THAT(PsRoiPoolBilinear(maps, {9, 1, 12, 4}, {1, 2, 0.5f}), ElementsAre(0, 0, 0, 0));
}

TEST(RfcnNms, GoesByOrderAndEndsBelowTheFloor) {
  const FloatBox box{0, 0, 9, 9}, most{0, 0, 9, 7}, half{0, 0, 9, 4}, apart{50, 50, 60, 60};
  // The second box overlaps the first by 0.8 and goes despite its higher score. The one scored 0
  // is still listed, though it repeats the first, and ends the run before the last is reached.
  const RfcnProposals proposals{{box, 0.3f}, {most, 0.9f}, {half, 0.5f}, {box, 0}, {apart, 1}};
  EXPECT_THAT(NmsRfcnProposals(proposals, 9, 0.7f, 0.01f),
              ElementsAre(HasBox(box), HasBox(half), HasBox(box)));
}

TEST(RfcnDetector, FindsWhatATwoStageNetworkProposes) {
  // Anchor 1 fires in the cells whose first pixel is red.
  ModelWriter model(0, 0, 3);
  model.Add(LayerType::kInput, "", {}, Pack(InputRecord{1.0f / 4096}));
  const auto head = [](int channels) {
    return ConvParams{{3, channels, 1, 1, 0, 16, 16, 1, 1, 0.001f},
                      std::vector<int8_t>(3 * channels),
                      Shorts(channels),
                      std::vector<float>(channels, 1)};
  };
  ConvParams scores = head(10);
  std::fill_n(scores.bias.begin(), 5, 10000);
  // Output 6 is the face logit of anchor 1, and input 2 is red in BGR order.
  scores.weights[6 * 3 + 2] = 1;
  model.Add(LayerType::kConv, "rpn_cls_score", {{0}}, Pack(scores));
  model.Add(LayerType::kConv, "rpn_bbox_pred", {{0}}, Pack(head(20)));
  model.Add(LayerType::kConv, "rfcn_cls", {{0}}, Pack(head(18)));
  model.Add(LayerType::kConv, "rfcn_bbox", {{0}}, Pack(head(72)));

  BgrImage image({256, 200});
  for (int y = 60; y < 70; ++y) {
    // At half size the red square covers pixel (48, 32), the first of cell (3, 2). The blue one
    // covers that of cell (6, 2) and must not fire, which pins the channel order.
    for (int x = 90; x < 100; ++x) image.at(x, y)[2] = image.at(x + 96, y)[0] = 255;
  }
  FixedFaceDetector detector;
  ASSERT_TRUE(detector.Create(model.Finish(), std::nullopt, Backend::kCpu));
  // The box 33.25, 17.25, 72.25, 56.25 of the halved picture is doubled and loses its fractions.
  EXPECT_THAT(detector.DetectRfcn(image, 128),
              ElementsAre(FaceDetectRecord{{66, 34, 144, 112}, 50}));
}

}  // namespace
}  // namespace facecnn
