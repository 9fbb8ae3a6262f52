/*
 * Checks the operations that blend a source plane into a destination under a coarse weight map, by
 * doing the same blend in OpenCV. expected_mix turns the map into a full-size share of the source,
 * and the tests give it the same map and ratio as the GPU call. The blended image starts as the
 * destination and is overwritten, so each run uploads it anew.
 */
#include "gpu/ops/mix.h"

#include <opencv2/imgproc.hpp>

#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

using MixTest = GpuTest;
using Mix = void (*)(const ClImage&, ClImage&, const ClImage&, float);

// The map stretched to `covered`, and its edge repeated from there to the plane's size.
cv::Mat expected_mix(const cv::Mat& src, const cv::Mat& dst, const cv::Mat& map, cv::Size covered,
                     float ratio) {
  cv::Mat share;
  map.convertTo(share, CV_32F, ratio / 255);
  cv::resize(share, share, covered);
  cv::copyMakeBorder(share, share, 0, dst.rows - share.rows, 0, dst.cols - share.cols,
                     cv::BORDER_REPLICATE);
  // The cap comes after the stretch: halfway between shares of 0 and 2 the result is 1, where
  // capping first would give 0.5.
  share = cv::min(share, 1);
  cv::Mat mixed;
  cv::blendLinear(src, dst, share, 1 - share, mixed);
  return mixed;
}

TEST_F(MixTest, FollowsTheStretchedMapUpToTheLastPixel) {
  // In the v2 cases a map pixel covers 8 x 8 luma or 4 x 4 chroma pixels, so an 8 x 4 map reaches
  // 64 x 32 of the 78 x 46 plane, and the last 14 columns and rows repeat its edge.
  const struct {
    Mix mix;
    int type;
    cv::Size plane, map, covered;
    float ratio;
  } cases[] = {
      {ocl_mix_y, CV_8UC1, {70, 46}, {8, 4}, {70, 46}, 2},
      {ocl_mix_y, CV_8UC1, {70, 46}, {70, 46}, {70, 46}, 1},
      {ocl_mix_uv, CV_8UC2, {35, 23}, {16, 10}, {35, 23}, 1},
      {ocl_mix_uv, CV_8UC2, {35, 23}, {70, 46}, {35, 23}, 2},
      {ocl_mix_y_v2, CV_8UC1, {78, 46}, {8, 4}, {64, 32}, 2},
      {ocl_mix_uv_v2, CV_8UC2, {39, 23}, {8, 4}, {32, 16}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    const cv::Mat src = noise(c.plane, c.type, 1);
    const cv::Mat dst = noise(c.plane, c.type, 2);
    const cv::Mat map = noise(c.map, CV_8UC1, 3);
    ClImage mixed(dst);
    c.mix(ClImage(src), mixed, ClImage(map), c.ratio);
    EXPECT_TRUE(matches(mixed, expected_mix(src, dst, map, c.covered, c.ratio), 1));
  }
}

// The source keeps `keep` of what its 5 x 5 binomial blur takes away, up to the last pixel, where
// the blur mirrors the plane; a share of 0 leaves a span alone. The map is stretched, or covers 8 x
// 8 pixels a pixel and repeats its edge.
TEST_F(MixTest, KeepsTheGivenShareOfTheSourcesFineDetail) {
  const cv::Size plane(70, 46);
  const struct {
    void (*mix)(const ClImage&, ClImage&, const ClImage&, float, float);
    cv::Size map, covered;
  } cases[] = {
      {ocl_mix_y_keeping_detail, {9, 5}, plane},
      {ocl_mix_y_keeping_detail_v2, {8, 5}, {64, 40}},
  };
  const cv::Mat src = noise(plane, CV_8UC1, 1);
  const cv::Mat dst = noise(plane, CV_8UC1, 2);
  cv::Mat blur;
  const cv::Mat taps = (cv::Mat_<float>(1, 5) << 1, 4, 6, 4, 1) / 16;
  cv::sepFilter2D(src, blur, CV_32F, taps, taps, {-1, -1}, 0, cv::BORDER_REFLECT_101);
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    cv::Mat map = noise(c.map, CV_8UC1, 3);
    // The zero row must leave the destination as it was in the first 5 lines when the map is
    // stretched, and in the first 4 at 8 pixels a map pixel.
    map.row(0).setTo(0);
    for (const float keep : {0.0f, 0.3f, 1.0f}) {
      SCOPED_TRACE(keep);
      cv::Mat source = src.clone();
      // A source level of 100 with a blur of 80 becomes 86 at a share of 0.3.
      cv::Mat(blur + keep * (cv::Mat_<float>(src) - blur)).convertTo(source, CV_8U);
      ClImage mixed(dst);
      c.mix(ClImage(src), mixed, ClImage(map), 2, keep);
      EXPECT_TRUE(matches(mixed, expected_mix(source, dst, map, c.covered, 2), 1));
    }
  }
}

TEST_F(MixTest, TheEndsOfTheScaleAreExact) {
  const cv::Mat src = noise({30, 10}, CV_8UC1, 1);
  const cv::Mat dst = noise({30, 10}, CV_8UC1, 2);
  // At ratio 2 a weight of 128 gives 256 / 255, which the cap brings to 1, so the source must come
  // through whole.
  for (const int weight : {0, 128}) {
    ClImage mixed(dst);
    ocl_mix_y(ClImage(src), mixed, ClImage(cv::Mat(2, 4, CV_8UC1, cv::Scalar(weight))), 2);
    EXPECT_TRUE(matches(mixed, weight == 0 ? dst : src));
  }
}

TEST_F(MixTest, RefusesPlanesThatDiffer) {
  const ClImage weight(4, 2, CV_8UC1);
  ClImage dst(32, 16, CV_8UC1);
  EXPECT_THROW(ocl_mix_y(ClImage(32, 14, CV_8UC1), dst, weight, 1), cv::Exception);
  // These planes agree in size and type, but a chroma mix needs two channels and they have one.
  EXPECT_THROW(ocl_mix_uv(ClImage(32, 16, CV_8UC1), dst, weight, 1), cv::Exception);
}

}  // namespace
}  // namespace qohdr::test
