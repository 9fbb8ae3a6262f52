/*
 * Runs the complete detector on synthetic frames: a bright square on noise, with a model made to
 * report such squares as faces. DetectMarker draws the frame and returns the boxes, and LiesOn
 * compares them with some tolerance. The tests cover position, size and orientation, the life
 * cycle from Init to release, and failures of the model or of thread creation.
 */
#include "facecnn/face_detector.h"

#include <gmock/gmock.h>
#include <pthread.h>

#include <thread>

#include "facecnn/image/image.h"
#include "tests/facecnn/layer_fixture.h"
#include "tests/facecnn/marker_model.h"

namespace facecnn {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// A crop of a 12 MP frame, as the capture gives it.
constexpr Size kFrame{500, 375};

// Corners are inclusive, hence the - 1: a side of 105 from x = 310 ends at 414.
constexpr FaceBox Square(int x, int y, int side) { return {x, y, x + side - 1, y + side - 1}; }
constexpr FaceBox kSmallMarker = Square(310, 70, 105);
constexpr FaceBox kLargeMarker = Square(60, 50, 270);

MATCHER_P(LiesOn, box, "") {
  *result_listener << arg.x1 << ' ' << arg.y1 << ' ' << arg.x2 << ' ' << arg.y2;
  // Each edge may be off by a tenth of the box: 104 / 10 = 10 pixels for the small marker.
  return std::max({std::abs(arg.x1 - box.x1), std::abs(arg.y1 - box.y1), std::abs(arg.x2 - box.x2),
                   std::abs(arg.y2 - box.y2)}) <= (box.x2 - box.x1) / 10;
}

std::vector<FaceBox> DetectMarker(FaceDetector& detector, FaceBox marker, int orientation = 0) {
  // A fixed seed gives each call the same background, so results differ by marker, orientation and
  // detector alone.
  std::mt19937 random(6);
  GrayImage frame(kFrame);
  frame.pixels = RandomValues<uint8_t>(kFrame.area(), 0, 200, random);
  for (int y = marker.y1; y <= marker.y2; ++y) {
    // The noise ends at 200, so the marker at 240 is brighter than any background pixel. The end
    // of the fill is exclusive, hence x2 + 1.
    std::fill(frame.at(marker.x1, y), frame.at(marker.x2 + 1, y), 240);
  }
  return detector.Detect(frame.pixels.data(), kFrame.width, kFrame.height, orientation);
}

TEST(FaceDetector, FindsSmallAndLargeMarkersInEveryOrientation) {
  FaceDetector detector(MarkerModel());
  ASSERT_TRUE(detector.Init());
  for (const FaceBox& marker : {kSmallMarker, Square(30, 200, 90), Square(201, 133, 120),
                                kLargeMarker, Square(230, 110, 240), Square(95, 31, 320)}) {
    for (int orientation = 0; orientation < 4; ++orientation) {
      EXPECT_THAT(DetectMarker(detector, marker, orientation), ElementsAre(LiesOn(marker)))
          << orientation;
    }
  }
}

TEST(FaceDetector, TheNetworkSeesTheFrameUpright) {
  const Bytes model = WriteFaceModel(MarkerWeights(20));
  FaceDetector detector(model);
  ASSERT_TRUE(detector.Init());
  // This model's boxes reach beyond the marker on one side, by 20 * 500 / 256 = 39 pixels. That is
  // well over the 10 pixels LiesOn allows, so a box extended on the wrong side fails.
  const int forehead = 20 * kFrame.width / 256;
  const auto [x1, y1, x2, y2] = kSmallMarker;
  const FaceBox by_turns[] = {{x1, y1 - forehead, x2, y2},
                              {x1 - forehead, y1, x2, y2},
                              {x1, y1, x2, y2 + forehead},
                              {x1, y1, x2 + forehead, y2}};
  for (const int orientation : {0, 1, 2, 3, 5, -1}) {
    // Orientations repeat every four quarter turns: 5 counts as 1, and -1 as 3.
    EXPECT_THAT(DetectMarker(detector, kSmallMarker, orientation),
                ElementsAre(LiesOn(by_turns[(orientation + 4) % 4])))
        << orientation;
  }
}

TEST(FaceDetector, DetectsInlineWhenNoThreadStarts) {
  FaceDetector detector(MarkerModel());
  ASSERT_TRUE(detector.Init());
  pthread_attr_t usual, impossible;
  // The default attributes hold for the whole process. They are saved first and restored at the
  // end, or later tests could not start threads either.
  pthread_getattr_default_np(&usual);
  pthread_attr_init(&impossible);
  // No address space has room for a stack of 2^60 bytes, so each thread started with the defaults
  // fails.
  pthread_attr_setstacksize(&impossible, size_t{1} << 60);
  pthread_setattr_default_np(&impossible);

  // Proves that the setting works. Without this, the detection below could pass on ordinary
  // threads. Both checks are EXPECT, so a failure still reaches the lines that restore the
  // defaults.
  EXPECT_THROW(std::jthread([] {}), std::system_error);
  EXPECT_THAT(DetectMarker(detector, kLargeMarker), ElementsAre(LiesOn(kLargeMarker)));

  pthread_setattr_default_np(&usual);
  pthread_attr_destroy(&usual);
  pthread_attr_destroy(&impossible);
}

TEST(FaceDetector, FindsFacesOnlyBetweenInitAndRelease) {
  FaceDetector detector(MarkerModel());
  EXPECT_THAT(DetectMarker(detector, kSmallMarker), IsEmpty());
  // The argument sets the smallest face as a fraction of the longer side: 500 / 4 = 125 pixels,
  // more than the marker's 105.
  ASSERT_TRUE(detector.Init(4));
  EXPECT_THAT(DetectMarker(detector, kSmallMarker), IsEmpty()) << "below a quarter of the frame";
  ASSERT_TRUE(detector.Init());
  EXPECT_THAT(DetectMarker(detector, kSmallMarker), SizeIs(1));
  detector.release();
  EXPECT_THAT(DetectMarker(detector, kSmallMarker), IsEmpty());
}

TEST(FaceDetector, TheNeutralModelAndABrokenOneFindNothing) {
  const Bytes model = WriteFaceModel(NeutralFaceWeights());
  FaceDetector neutral(model);
  // Lowers the smallest face to 500 / 500 = 1 pixel, so the size limit cannot be what leaves the
  // result empty.
  ASSERT_TRUE(neutral.Init(kFrame.width));
  EXPECT_THAT(DetectMarker(neutral, kSmallMarker), IsEmpty());

  // A model cut short makes Init print a message and return false. Detecting afterwards must still
  // return an empty list.
  FaceDetector broken(MarkerModel().first(100000));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(broken.Init());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Initialize failed\n");
  EXPECT_THAT(DetectMarker(broken, kSmallMarker), IsEmpty());
}

TEST(FaceDetector, TakesFramesOfAnyShape) {
  FaceDetector detector(MarkerModel());
  ASSERT_TRUE(detector.Init());
  // An empty frame, single pixels and extreme proportions; orientation 1 also swaps their sides.
  for (const Size size : {Size{0, 0}, {1, 1}, {2, 300}, {300, 1}, {2000, 1}}) {
    const GrayImage frame(size, 100);
    EXPECT_THAT(detector.Detect(frame.pixels.data(), size.width, size.height, 1), IsEmpty());
  }
}

}  // namespace
}  // namespace facecnn
