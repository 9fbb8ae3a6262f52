#include "deghost/square_means.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <thread>
#include <vector>

namespace qohdr::test {
namespace {

// Judgements that run side by side ask for the same means at once: each side is taken once, all
// of them read that one image, and it is the mean that cv::blur() takes of the frame, borders too.
TEST(SquareMeans, TakesEachMeanOnceHoweverManyAskSideBySide) {
  cv::Mat frame(61, 83, CV_8UC3);
  cv::randu(frame, 0, 256);
  const SquareMeans means(frame);
  constexpr int kAskers = 8;
  const std::vector<int> sides = {3, 5, 7};
  std::vector<std::vector<const uchar*>> seen(kAskers);
  std::vector<std::thread> askers;
  for (int a = 0; a < kAskers; ++a) {
    askers.emplace_back([&, a] {
      for (const int side : sides) seen[a].push_back(means.over(side).data);
    });
  }
  for (std::thread& asker : askers) asker.join();
  for (size_t k = 0; k < sides.size(); ++k) {
    SCOPED_TRACE(sides[k]);
    for (int a = 1; a < kAskers; ++a) EXPECT_EQ(seen[a][k], seen[0][k]);
    cv::Mat expected;
    cv::blur(frame, expected, {sides[k], sides[k]});
    EXPECT_EQ(cv::norm(means.over(sides[k]), expected, cv::NORM_INF), 0);
  }
  EXPECT_EQ(means.image().data, frame.data);
}

}  // namespace
}  // namespace qohdr::test
