#include "fusion/statistics/engine_face_mask.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

// Takes all that is not black for one face, and notes where its brightest pixel is.
struct BlobEngine : FaceDetectEngine {
  void detect(const FaceImageDesc& image, std::vector<FaceDetectInfo>& faces) override {
    const cv::Mat luma(image.height, image.width, CV_8UC1, const_cast<uint8_t*>(image.data));
    const cv::Rect box = cv::boundingRect(luma);
    // Relative to the box, not the image, so it names the corner that the face's top left was
    // turned to.
    cv::minMaxLoc(luma(box), nullptr, nullptr, nullptr, &brightest);
    faces.push_back({box.x, box.y, box.width, box.height});
  }

  cv::Point brightest;
};

TEST(EngineFaceMask, TheEngineSeesTheTurnedImageAndTheMaskTheUnturnedOne) {
  // Eighths round down: 19, 8, 42 and 26 become 2, 1, 5 and 3, an area of 15.
  const cv::Rect face(19, 8, 42, 26), painted(2, 1, 5, 3);
  // A rotation of 45 is no quarter turn: nothing is painted, and the list and the area of 4 stay
  // as they were.
  const std::pair<int, cv::Point> cases[] = {
      {0, {0, 0}}, {90, {25, 0}}, {180, {41, 25}}, {270, {0, 41}}, {45, {0, 0}}};
  for (const auto& [rotation, corner] : cases) {
    SCOPED_TRACE(rotation);
    cv::Mat luma = cv::Mat::zeros(64, 96, CV_8UC1);
    FaceMask faces{cv::Mat::zeros(8, 12, CV_8UC1), 4};
    luma(face) = 100;
    luma.at<uint8_t>(face.tl()) = 200;
    BlobEngine engine;
    std::vector<cv::Rect> rects(1);
    getFaceMaskRects(luma, faces, rotation, engine, rects);

    const bool is_known = rotation % 90 == 0;
    cv::Mat1b expected(faces.mask.size(), 0);
    expected(painted) = is_known;
    EXPECT_EQ(engine.brightest, corner);
    EXPECT_TRUE(matches(faces.mask, expected));
    EXPECT_EQ(rects, (is_known ? std::vector<cv::Rect>{{}, painted} : std::vector<cv::Rect>(1)));
    EXPECT_EQ(faces.max_face_area, is_known ? 15 : 4);
  }
}

TEST(EngineFaceMask, ASliverPaintsNothingAndAFaceBeyondTheMaskThrows) {
  cv::Mat luma = cv::Mat::zeros(64, 96, CV_8UC1);
  FaceMask faces{cv::Mat::zeros(8, 11, CV_8UC1)};
  BlobEngine engine;
  // Seven pixels are less than one mask pixel, so the width rounds down to 0.
  luma.colRange(0, 7) = 100;
  getFaceMask(luma, faces, 0, engine);
  EXPECT_EQ(cv::countNonZero(faces.mask), 0);
  // The face now spans 96 / 8 = 12 columns of a mask that has 11.
  luma = 100;
  EXPECT_THROW(getFaceMask(luma, faces, 0, engine), cv::Exception);
}

}  // namespace
}  // namespace qohdr::test
