// The model that the build embeds: it scores what it scored in training, and finds faces.
//
// The fixtures are CC0 portraits that training never saw. trained_heads.bin holds a few small
// pictures with the integers that both heads of training's copy of the engine gave for them;
// training writes it with the model.
#include <gmock/gmock.h>

#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "facecnn/face_detector.h"
#include "facecnn/model/byte_reader.h"
#include "facecnn/model/face_graph.h"
#include "facecnn/net/network.h"
#include "tests/facecnn/fixture_files.h"

namespace facecnn {

namespace {

struct Expected {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  std::vector<int16_t> box, score;  // by channel, row, column
  float box_unit = 0, score_unit = 0;
};

std::vector<Expected> ReadHeads(std::span<const uint8_t> bytes) {
  ByteReader reader(bytes);
  int32_t count = 0;
  EXPECT_TRUE(reader.Read(count));
  std::vector<Expected> images(count);
  for (Expected& image : images) {
    EXPECT_TRUE(reader.Read(image.width) && reader.Read(image.height));
    const int cells = (image.width / kCellSize) * (image.height / kCellSize);
    EXPECT_TRUE(reader.Read(image.pixels, int64_t{image.width} * image.height) &&
                reader.Read(image.box, 4 * kSubCells * cells) &&
                reader.Read(image.score, 2 * kSubCells * cells) && reader.Read(image.box_unit) &&
                reader.Read(image.score_unit));
  }
  EXPECT_TRUE(reader.at_end());
  return images;
}

// The largest difference, in whole units of the head's output: the real values carry the unit's
// rounding, the integers under them must be training's to the bit.
long LargestDifference(const std::vector<float>& values, const std::vector<int16_t>& expected,
                       float unit) {
  EXPECT_EQ(values.size(), expected.size());
  long largest = 0;
  for (size_t i = 0; i < std::min(values.size(), expected.size()); ++i) {
    largest = std::max(largest, std::abs(std::lround(values[i] / unit) - expected[i]));
  }
  return largest;
}

TEST(TrainedFaceModel, BothHeadsGiveWhatTrainingComputed) {
  const std::vector<Expected> images = ReadHeads(FixtureFile("trained_heads.bin"));
  ASSERT_EQ(images.size(), 3);
  CFixedCNNFaceCls net;
  ASSERT_TRUE(net.LoadModel(EmbeddedFaceModel(), Backend::kCpu));
  for (const Expected& image : images) {
    SCOPED_TRACE(testing::Message() << image.width << " x " << image.height);
    const auto context = net.CreateBlobs(image.width, image.height, 1);
    ASSERT_TRUE(context);
    ASSERT_TRUE(net.Forward(*context, {image.pixels, {&kPixelMean, 1}, {&kPixelRate, 1}}));
    EXPECT_EQ(LargestDifference(net.GetOutputByName(*context, kBoxHead), image.box, image.box_unit),
              0);
    EXPECT_EQ(
        LargestDifference(net.GetOutputByName(*context, kScoreHead), image.score, image.score_unit),
        0);
  }
}

cv::Mat Portrait(std::string_view name) { return FixturePicture(name, cv::IMREAD_GRAYSCALE); }

double Overlap(const FaceBox& a, const FaceBox& b) {
  const cv::Rect ra(cv::Point(a.x1, a.y1), cv::Point(a.x2 + 1, a.y2 + 1));
  const cv::Rect rb(cv::Point(b.x1, b.y1), cv::Point(b.x2 + 1, b.y2 + 1));
  return static_cast<double>((ra & rb).area()) / (ra | rb).area();
}

std::vector<FaceBox> Detect(const cv::Mat& luma) {
  FaceDetector detector;
  EXPECT_TRUE(detector.Init());
  const cv::Mat continuous = luma.clone();
  return detector.Detect(continuous.data, continuous.cols, continuous.rows, 0);
}

// The boxes are those that both teachers agreed on, in the fixtures' pixels.
TEST(TrainedFaceModel, FindsTheFacesOfPortraits) {
  const cv::Mat left = Portrait("portrait_010.jpg"), right = Portrait("portrait_073.jpg");
  cv::Mat pair;
  cv::hconcat(left, right, pair);
  const struct {
    const char* name;
    cv::Mat luma;
    std::vector<FaceBox> faces;
  } cases[] = {
      {"010", left, {{122, 112, 269, 259}}},
      {"073", right, {{123, 117, 264, 258}}},
      {"079", Portrait("portrait_079.jpg"), {{121, 123, 282, 284}}},
      {"010 and 073", pair, {{122, 112, 269, 259}, {523, 117, 664, 258}}},
  };
  for (const auto& [name, luma, faces] : cases) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(luma.empty());
    const std::vector<FaceBox> found = Detect(luma);
    ASSERT_EQ(found.size(), faces.size());
    for (const FaceBox& face : faces) {
      EXPECT_TRUE(
          std::ranges::any_of(found, [&](const FaceBox& f) { return Overlap(f, face) > 0.5; }))
          << "no face near " << face.x1 << "," << face.y1 << " " << face.x2 << "," << face.y2;
    }
  }
}

// Below the faces: clothes, hands and backgrounds, at three exposures.
TEST(TrainedFaceModel, FindsNoFaceWhereThereIsNone) {
  for (const char* name : {"portrait_010.jpg", "portrait_073.jpg", "portrait_079.jpg"}) {
    const cv::Mat below = Portrait(name).rowRange(300, 400);
    for (const double gain : {0.25, 1.0, 2.0}) {
      cv::Mat exposed;
      below.convertTo(exposed, -1, gain);
      EXPECT_TRUE(Detect(exposed).empty()) << name << " at gain " << gain;
    }
  }
}

}  // namespace
}  // namespace facecnn
