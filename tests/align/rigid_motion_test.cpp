#include "align/global/rigid_motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/core.hpp>
#include <vector>

namespace qohdr::test {
namespace {

const cv::Size kFrame(2048, 1536);

cv::Point2d turned_and_shifted(cv::Point2d p) {
  constexpr double kTurn = -0.15 * CV_PI / 180;
  return {std::cos(kTurn) * p.x - std::sin(kTurn) * p.y + 5.4,
          std::sin(kTurn) * p.x + std::cos(kTurn) * p.y - 3.6};
}

// Blocks on a grid of the given corners, each matched where the move takes it, with a small
// matching error that alternates in sign.
std::vector<CornerBlock> moved_blocks(cv::Rect area, int step) {
  std::vector<CornerBlock> blocks;
  for (int y = area.y; y < area.br().y; y += step) {
    for (int x = area.x; x < area.br().x; x += step) {
      const double error = blocks.size() % 2 ? 0.3 : -0.3;
      const cv::Point2d match = turned_and_shifted({double(x), double(y)}) + cv::Point2d(error, 0);
      blocks.push_back({{x, y}, cv::Point2f(match), 0.95f});
    }
  }
  return blocks;
}

double largest_corner_error(const cv::Mat& move) {
  double most = 0;
  for (const cv::Point2d corner :
       {cv::Point2d(0, 0), cv::Point2d(kFrame.width - 1, 0), cv::Point2d(0, kFrame.height - 1),
        cv::Point2d(kFrame.width - 1, kFrame.height - 1)}) {
    const cv::Matx33d m(move);
    const cv::Point2d found(m(0, 0) * corner.x + m(0, 1) * corner.y + m(0, 2),
                            m(1, 0) * corner.x + m(1, 1) * corner.y + m(1, 2));
    most = std::max(most, cv::norm(found - turned_and_shifted(corner)));
  }
  return most;
}

// What is left of a frame that is mostly white: blocks in its lower band only, among chance
// matches pixels off. The move they agree on holds across the frame, up to its far corners.
TEST(RigidMotion, HoldsAcrossTheFrameFromTheBlocksOfOneBand) {
  std::vector<CornerBlock> blocks = moved_blocks({100, 1100, 1800, 400}, 150);
  const size_t agreeing = blocks.size();
  for (int i = 0; i < 10; ++i) {
    const cv::Point corner(200 + 150 * i, 300 + 40 * i);
    blocks.push_back({corner, cv::Point2f(corner) + cv::Point2f(-20 + 3 * i, 11), 0.9f});
  }
  blocks.push_back({{900, 700}, {905, 697}, 0.5f});  // a poor match, which does not count
  ASSERT_GT(agreeing, 2 * 10u);
  const cv::Mat move = fit_rigid_motion(blocks, kFrame);
  ASSERT_FALSE(move.empty());
  EXPECT_LT(largest_corner_error(move), 0.3);
}

TEST(RigidMotion, IsUnknownWhereTooFewBlocksAgreeOrTheyLieTogether) {
  const struct {
    const char* what;
    std::vector<CornerBlock> blocks;
  } cases[] = {
      {"few", moved_blocks({100, 1100, 1800, 400}, 600)},
      {"together", moved_blocks({900, 600, 300, 300}, 50)},
      {"none", {}},
  };
  for (const auto& [what, blocks] : cases) {
    SCOPED_TRACE(what);
    EXPECT_TRUE(fit_rigid_motion(blocks, kFrame).empty());
  }
}

}  // namespace
}  // namespace qohdr::test
