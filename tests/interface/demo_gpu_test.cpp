// The picture at the top of the README.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace qohdr::test {
namespace {

// After a change to the pictures, `make demo` and copy build/demo.jpg to docs/demo.jpg.
TEST(Demo, WritesThePictureInTheReadme) {
  const std::string written =
      testing::TempDir() + "qohdr-demo-" + std::to_string(getpid()) + ".jpg";
  ASSERT_EQ(std::system((std::string(DEMO_PROGRAM " ") + written + " > /dev/null").c_str()), 0);
  const cv::Mat demo = cv::imread(written), readme = cv::imread(README_PICTURE);
  std::filesystem::remove(written);
  ASSERT_EQ(demo.size(), readme.size());
  // A few levels of the encoder's rounding at most.
  EXPECT_LE(cv::norm(demo, readme, cv::NORM_INF), 8)
      << "docs/demo.jpg is not what make demo writes";
}

}  // namespace
}  // namespace qohdr::test
