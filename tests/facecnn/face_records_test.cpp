/*
 * Follows face records from the network's raw heads to the final boxes: DecodeFaces makes
 * candidates, FilterFaces drops overlapping ones, and SelectFaces applies the limits of size,
 * position and number. Heads builds input for the first step with chosen scores at chosen pixels.
 * The last test runs FixedFaceDetector with a model that sees a face in every cell.
 */
#include "facecnn/detect/face_records.h"

#include <gmock/gmock.h>

#include "facecnn/detect/fixed_face_detector.h"
#include "facecnn/model/face_graph.h"

namespace facecnn {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Heads whose sub-cells all give a square around their centre.
struct Heads {
  // Must stay the first member, and group the second: the initializers below use them, and members
  // are initialized in the order of declaration.
  Size cells;
  size_t group = kSubCells * cells.area();
  std::vector<float> scores = std::vector<float>(2 * group, -100);
  std::vector<float> boxes = std::vector<float>(4 * group);

  Heads(Size size, float reach) : cells(size) {
    // The first two groups of box values are the left and top offsets and the last two the right
    // and bottom ones, so every box spans its centre plus and minus the reach.
    std::fill_n(boxes.begin(), 2 * group, -reach);
    std::fill_n(boxes.begin() + 2 * group, 2 * group, reach);
  }
  // The sub-cell with its centre at (x, y), which are odd.
  void Score(int x, int y, float face, float background = -100) {
    // A cell covers 16 pixels and holds 8 by 8 sub-cells, 2 pixels apart. Values are stored
    // sub-cell by sub-cell, each as a plane of cells. With 3 by 2 cells, (37, 23) is sub-cell 3 *
    // 8 + 2 = 26 in column 2 of row 1, so the index is (26 * 2 + 1) * 3 + 2 = 161.
    const size_t i = ((y % 16 / 2 * 8 + x % 16 / 2) * cells.height + y / 16) * cells.width + x / 16;
    scores[i] = face;
    scores[i + group] = background;
  }
  FaceRecords Decode() const { return DecodeFaces({cells, scores, boxes}, -2); }
};

// The background score loses its fraction before the comparison: 0.9 becomes 0 and lets 0.5 pass,
// 1.2 becomes 1 and does not, and -0.9 becomes 0 and beats -0.5. The box edges are truncated too,
// from 32.5 to 32.
TEST(DecodeFaces, ACandidateReachesTheThresholdAndTheTruncatedBackground) {
  const struct {
    float face, background;
    bool candidate;
  } cases[] = {{0.5f, 0.9f, true},
               {0.5f, 1.2f, false},
               {-0.5f, -0.9f, false},
               {-2, -9, true},
               {-2.01f, -9, false}};
  for (const auto& [face, background, candidate] : cases) {
    Heads heads({3, 2}, 4.5f);
    heads.Score(37, 23, face, background);
    const FaceRecords expected{{{32, 18, 41, 27}, face}};
    EXPECT_EQ(heads.Decode(), candidate ? expected : FaceRecords{}) << face << ' ' << background;
  }
}

TEST(DecodeFaces, OnlyAHigherScoreReplacesTheSameFace) {
  Heads heads({3, 2}, 5);
  heads.Score(21, 21, 1);
  heads.Score(23, 21, 2);
  // Ties with the record before it, which therefore stays, with its box from 18 to 28.
  heads.Score(25, 21, 2);
  EXPECT_THAT(heads.Decode(), ElementsAre(FaceDetectRecord{{18, 16, 28, 26}, 2}));
}

TEST(DecodeFaces, StopsAtTheMostRecords) {
  // With a reach of 1, boxes 2 pixels apart at most touch at their edges, so they do not merge and
  // the limit is what ends the list.
  Heads heads({13, 5}, 1);
  std::fill_n(heads.scores.begin(), heads.group, 0);
  EXPECT_THAT(heads.Decode(), SizeIs(kMaxFaceRecords));
}

TEST(FilterFaces, KeepsTheBestOfBoxesThatShareAQuarter) {
  const FaceDetectRecord first{{0, 0, 10, 10}, 1};
  const FaceDetectRecord quarter{{5, 5, 15, 15}, 1};
  const FaceDetectRecord less{{6, 6, 16, 16}, -0.5f};
  // The boxes overlap by 5 * 5 out of 10 * 10, exactly a quarter, and that is enough to merge
  // them. At equal scores the later one stays.
  EXPECT_THAT(FilterFaces({first, quarter}, 0), ElementsAre(quarter));
  EXPECT_THAT(FilterFaces({quarter, less}, -1), ElementsAre(quarter));
  // An overlap of 4 * 4 is below a quarter, so both stay. A score equal to the threshold passes.
  EXPECT_THAT(FilterFaces({first, less}, -0.5f), ElementsAre(first, less));
  EXPECT_THAT(FilterFaces({first, less}, -0.45f), ElementsAre(first));
}

TEST(SelectFaces, WantsFacesLargeEnoughAndMostlyInside) {
  // The size must exceed 4000 / 15 = 266.7. A face may stick out by 100 of 700 pixels at the left
  // or right, 20 of 500 at the top and 50 of 500 at the bottom. Boxes that pass come back
  // unclipped.
  const std::pair<FaceBox, bool> cases[] = {
      {{100, 100, 367, 367}, true},  {{100, 100, 366, 367}, false},  // size
      {{-100, 0, 600, 700}, true},   {{-101, 0, 599, 700}, false},   // left
      {{3400, 0, 4100, 700}, true},  {{3401, 0, 4101, 700}, false},  // right
      {{0, -20, 500, 480}, true},    {{0, -21, 500, 479}, false},    // top
      {{0, 2550, 500, 3050}, true},  {{0, 2551, 500, 3051}, false},  // bottom
      {{-30, 100, 250, 380}, false},                                 // size once clipped
  };
  for (const auto& [box, kept] : cases) {
    EXPECT_EQ(SelectFaces({{box, 1}}, {4000, 3000}, 15),
              kept ? std::vector{box} : std::vector<FaceBox>{})
        << box.x1 << ' ' << box.y1;
  }
}

TEST(SelectFaces, ACrowdCountsAsNoFace) {
  const FaceDetectRecord face{{0, 0, 500, 500}, 1};
  EXPECT_THAT(SelectFaces(FaceRecords(4, face), {4000, 3000}, 15), SizeIs(4));
  EXPECT_THAT(SelectFaces(FaceRecords(5, face), {4000, 3000}, 15), IsEmpty());
}

TEST(FixedFaceDetector, ClampsBoxesAndSkipsSmallImages) {
  // Every cell reports a face far larger than the image.
  FaceWeights weights = NeutralFaceWeights();
  // Raises the face score of the first sub-cell in each cell, whose box the loop below then
  // stretches far past all four edges.
  weights.score_head.bias[0] = 0;
  for (int corner = 0; corner < 4; ++corner) {
    weights.box_head.bias[corner * kSubCells] = corner < 2 ? -30000 : 30000;
  }
  FixedFaceDetector detector;
  ASSERT_TRUE(detector.Create(WriteFaceModel(weights), std::nullopt, Backend::kCpu));
  // 63 by 63 is skipped while 64 by 10 is searched, so a small height alone does not rule an image
  // out.
  EXPECT_THAT(detector.DetectAtOwnSize(GrayImage({63, 63}), 0, 0), IsEmpty());
  EXPECT_THAT(detector.DetectAtOwnSize(GrayImage({64, 10}), 0, 0),
              ElementsAre(FaceDetectRecord{{0, 0, 63, 9}, 0}));
  // The corner (63, 9) grows tenfold to (630, 90). The expected box then counts y from the
  // opposite edge, from 99 - 90 = 9 to 99.
  EXPECT_THAT(detector.DetectAtSize(GrayImage({64, 10}), 0, 1, {640, 100}),
              ElementsAre(FaceDetectRecord{{0, 9, 630, 99}, 0}));
}

}  // namespace
}  // namespace facecnn
