#include "align/flow/camera_motion.h"
#include "align/warp/distorted_cells.h"

#include <gtest/gtest.h>

namespace qohdr::test {
namespace {

// A frame of 512 x 384 pixels: its level-1 flow has 32 x 24 nodes, 16 pixels apart, and its map
// 64 x 48 cells of 8 pixels.
const cv::Size kFrame(512, 384);
const cv::Size kNodes(32, 24);

// A hand-held camera: a shift, a turn of about a degree and a slight zoom, in level-1 pixels.
Flow shaken_camera() {
  Flow flow = Flow::zeros(kNodes);
  for_each_cell(kNodes, [&](cv::Point node) {
    flow.set(node,
             {-3.1f + 0.01f * node.x - 0.15f * node.y, 4.8f + 0.15f * node.x + 0.01f * node.y});
  });
  return flow;
}

// The flow of a moving object: its block of nodes carries its own displacement.
Flow with_object(const Flow& camera, cv::Rect nodes, cv::Point2f displacement) {
  Flow flow{camera.x.clone(), camera.y.clone()};
  for_each_cell(nodes.size(), [&](cv::Point at) {
    const cv::Point node = at + nodes.tl();
    flow.set(node, flow.at(node) + displacement);
  });
  return flow;
}

TEST(CameraMotion, TheFitFollowsTheCameraAndNotAnObjectThatMoved) {
  const Flow camera = shaken_camera();
  // The object covers a sixth of the nodes and moves 60 level-1 pixels, as a disc crossing a
  // frame does in a burst.
  const Flow moving = with_object(camera, {8, 6, 10, 8}, {60, -2});
  const AffineFlow fit = fit_camera_motion(moving, 2);
  for (const cv::Point node :
       {cv::Point(0, 0), cv::Point(31, 0), cv::Point(31, 23), cv::Point(12, 9)}) {
    const cv::Point2f off = fit.at(node.x, node.y) - camera.at(node);
    EXPECT_LT(std::hypot(off.x, off.y), 1e-3) << node;
  }
}

TEST(CameraMotion, CellsAreMarkedWhereTheFlowLeavesTheCamera) {
  const Flow camera = shaken_camera();
  // The turn moves the corners about 6 pixels of the frame away from the median: no departure.
  EXPECT_EQ(cv::countNonZero(cells_off_camera_motion(camera, kFrame, 4)), 0);

  const cv::Rect object(8, 6, 10, 8);  // nodes: cells 16 to 36 across, 12 to 28 down
  const cv::Mat off = cells_off_camera_motion(with_object(camera, object, {60, -2}), kFrame, 4);
  ASSERT_EQ(off.size(), cv::Size(64, 48));
  ASSERT_EQ(off.type(), CV_8UC1);
  // Within the object's nodes, every cell is off; a cell further than one node away is not.
  EXPECT_EQ(cv::countNonZero(off(cv::Rect(16, 12, 20, 16)) != 255), 0);
  cv::Mat beyond = off.clone();
  beyond(cv::Rect(14, 10, 24, 20)).setTo(0);
  EXPECT_EQ(cv::countNonZero(beyond), 0);
  EXPECT_EQ(cv::countNonZero((off != 0) & (off != 255)), 0);
}

// The tolerance is in pixels of the frame, and a level-1 vector moves the frame twice as far.
TEST(CameraMotion, TheToleranceIsInPixelsOfTheFrame) {
  const cv::Rect object(8, 6, 10, 8);
  const struct {
    float departure;  // level-1 pixels
    bool off;
  } cases[] = {{1.5f, false}, {2.5f, true}, {-2.5f, true}};
  for (const auto& c : cases) {
    const Flow flow = with_object(shaken_camera(), object, {0, c.departure});
    const cv::Mat off = cells_off_camera_motion(flow, kFrame, 4);
    EXPECT_EQ(off.at<uint8_t>(20, 24) == 255, c.off) << c.departure;
  }
}

// A flow that followed a thing reads it where it stood at its new place; around its old place,
// where the flow carried the thing's motion, it reads what the frame also shows, unmoved, a step
// away. Only the second is a copy.
TEST(CameraMotion, ACopyIsWhereTheFlowFollowedAThingAndReadWhereItKeepsToTheCamera) {
  const Flow camera = shaken_camera();
  EXPECT_EQ(cv::countNonZero(cells_the_flow_copied({camera.pair_less_mean()}, kFrame)[0]), 0);
  // Nodes 10 to 19 across (pixels 168 to 312 at their centres) read 60 pixels of the frame to the
  // left: nodes 10 to 13 read where the camera's nodes lie, nodes 14 to 19 read nodes 10 to 15.
  const Flow flow = with_object(camera, {10, 6, 10, 8}, {-30, 0});
  const cv::Mat copied = cells_the_flow_copied({{flow.x, flow.y}}, kFrame)[0];
  ASSERT_EQ(copied.size(), cv::Size(64, 48));
  const cv::Rect rows(0, 10, 64, 20);  // cells within a node of the object's rows
  EXPECT_EQ(cv::countNonZero(copied(cv::Rect(21, 14, 6, 12)) != 255), 0);  // pixels 168 to 215
  EXPECT_EQ(cv::countNonZero(copied(cv::Rect(30, 0, 34, 48))), 0);         // from pixel 240
  EXPECT_EQ(cv::countNonZero(copied(cv::Rect(0, 0, 19, 48))), 0);          // before pixel 152
  EXPECT_EQ(cv::countNonZero(copied(rows)), cv::countNonZero(copied));
}

// A flow that cannot hold a plane fits as its median: a single node, or a single row.
TEST(CameraMotion, AFlowWithoutSpreadFitsAsItsMedian) {
  for (const cv::Size nodes : {cv::Size(1, 1), cv::Size(8, 1)}) {
    const Flow flow{cv::Mat1f(nodes, 2.5f), cv::Mat1f(nodes, -1.f)};
    const cv::Point2f fitted = fit_camera_motion(flow, 2).at(3, 0);
    EXPECT_FLOAT_EQ(fitted.x, 2.5f) << nodes;
    EXPECT_FLOAT_EQ(fitted.y, -1.f) << nodes;
    const cv::Size frame(16 * nodes.width, 16 * nodes.height);
    EXPECT_EQ(cv::countNonZero(cells_off_camera_motion(flow, frame, 4)), 0) << nodes;
  }
  EXPECT_THROW(fit_camera_motion(Flow{}, 2), cv::Exception);
}

// The warp is bilinear between the nodes, which stand at the centres of 16-pixel tiles: between an
// object's outer nodes and the camera's next ones, it stretches or squeezes the frame.
TEST(DistortedCells, LieBetweenTheNodesThatFollowAThingAndThoseThatFollowTheCamera) {
  const Flow camera = shaken_camera();
  EXPECT_EQ(cv::countNonZero(distorted_cells(camera, kFrame, 0.25f)), 0);

  // Nodes 8 to 17 across and 6 to 13 down: the tiles of pixels 128 to 287 and 96 to 223, whose
  // centres lie 8 pixels within. So cells 15 and 16, and 35 and 36, lie between the object's nodes
  // and the camera's across, and cells 11 and 12, and 27 and 28, down.
  const cv::Mat distorted =
      distorted_cells(with_object(camera, {8, 6, 10, 8}, {60, -2}), kFrame, 0.25f);
  ASSERT_EQ(distorted.size(), cv::Size(64, 48));
  ASSERT_EQ(distorted.type(), CV_8UC1);
  cv::Mat expected(distorted.size(), CV_8UC1, cv::Scalar(0));
  expected(cv::Rect(15, 11, 22, 18)).setTo(255);
  expected(cv::Rect(17, 13, 18, 14)).setTo(0);  // within, the object moves as one
  EXPECT_EQ(cv::countNonZero(distorted != expected), 0);
}

// The tolerance is in pixels of motion per pixel of the frame, along either axis and in either
// component: a level-1 vector that grows by 2 from one node to the next, 16 pixels on, changes the
// motion by a quarter of a pixel per pixel.
TEST(DistortedCells, TheToleranceIsAChangeOfMotionPerPixelOfTheFrame) {
  const struct {
    cv::Point2f along_x, along_y;  // level-1 pixels of motion from one node to the next
    bool distorted;
  } cases[] = {
      {{1.8f, 0}, {0, 0}, false}, {{2.2f, 0}, {0, 0}, true},   // a stretch across
      {{0, 0}, {0, -2.2f}, true}, {{0, 2.2f}, {0, 0}, true},   // a squeeze down, a shear
      {{0, 0}, {1.8f, 0}, false}, {{0, 0}, {-2.2f, 0}, true},  // a shear down
  };
  for (const auto& c : cases) {
    Flow ramp = Flow::zeros(kNodes);
    for_each_cell(kNodes, [&](cv::Point node) {
      ramp.set(node,
               c.along_x * static_cast<float>(node.x) + c.along_y * static_cast<float>(node.y));
    });
    const cv::Mat distorted = distorted_cells(ramp, kFrame, 0.25f);
    // Away from the edges, where the warp holds the outer nodes' motion.
    EXPECT_EQ(cv::countNonZero(distorted(cv::Rect(2, 2, 60, 44))), c.distorted ? 60 * 44 : 0)
        << c.along_x << c.along_y;
  }
}

}  // namespace
}  // namespace qohdr::test
