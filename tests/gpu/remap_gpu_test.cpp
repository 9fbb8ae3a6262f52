/*
 * Checks the one- and two-channel warps against cv::remap, running both through the same cases by
 * way of a table of function pointers. The flow holds one vector per tile, in units that count
 * double for the plane with tiles of 16.
 */
#include "gpu/ops/remap.h"

#include <opencv2/imgproc.hpp>

#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

using Remap = GpuTest;

struct Plane {
  int type, tile;
  decltype(&ocl_remap_y) remap;
  decltype(&ocl_remap_y_crop) remap_crop;
};
constexpr Plane kPlanes[] = {{CV_8UC1, 16, ocl_remap_y, ocl_remap_y_crop},
                             {CV_8UC2, 8, ocl_remap_uv, ocl_remap_uv_crop}};

cv::Mat remapped_by_opencv(const cv::Mat& src, const cv::Mat& flow, int tile, cv::Rect window) {
  cv::Mat2f map;
  cv::resize(flow * (tile / 8.0), map, {}, tile, tile);
  // The flow has only whole tiles: a width of 85 gives 5 tiles of 16, or 80 pixels, so the edge
  // vectors are repeated to cover the rest. This must come before positions are added, or the
  // padding would repeat positions instead.
  cv::copyMakeBorder(map, map, 0, tile, 0, tile, cv::BORDER_REPLICATE);
  map.forEach(
      [&](cv::Vec2f& p, const int* at) { p += cv::Vec2f(at[1] + window.x, at[0] + window.y); });
  cv::Mat result;
  cv::remap(src, result, map(cv::Rect({}, window.size())), {}, cv::INTER_LINEAR,
            cv::BORDER_REPLICATE);
  return result;
}

TEST_F(Remap, FollowsGentleAndWildFlowsInAWindowOfAnySize) {
  const cv::Rect window(7, 3, 85, 51);
  for (const Plane& plane : kPlanes) {
    for (const auto& [low, high] : {std::pair(-1.4, -1.1), {-2, 2}, {-30, 30}}) {
      // A span of 60 levels bounds the effect of OpenCV's position rounding: an error of 1/64
      // pixel along each axis shifts the result by less than 2.
      const cv::Mat src = noise({101, 60}, plane.type, 1, 100, 160);
      const cv::Mat flow = noise(window.size() / plane.tile, CV_32FC2, 2, low, high);
      ClImage dst = poisoned(window.size(), plane.type);
      plane.remap_crop(ClImage(src), dst, ClImage(flow), plane.tile, window.tl());
      // OpenCV rounds positions to 1/32 pixel.
      EXPECT_TRUE(matches(dst, remapped_by_opencv(src, flow, plane.tile, window), 2))
          << plane.tile << " " << high;
    }
  }
}

TEST_F(Remap, ZeroFlowCopiesAndNoFlowLeadsOutOfTheSource) {
  const cv::Size size(45, 33);
  for (const Plane& plane : kPlanes) {
    const auto remapped = [&](const cv::Mat& src, float shift) {
      ClImage dst = poisoned(size, plane.type);
      plane.remap(ClImage(src), dst, ClImage(cv::Mat2f(2, 2, {shift, shift})), plane.tile);
      return dst.to_mat();
    };
    const cv::Mat src = noise(size, plane.type), grey(size, plane.type, cv::Scalar::all(77));
    EXPECT_TRUE(matches(remapped(src, 0), src));
    // In a uniform source every pixel, edges included, is 77, so any other result would come from
    // outside it. NAN gives no position at all and must still end inside.
    for (const float shift : {-1e30f, 5e5f, NAN}) EXPECT_TRUE(matches(remapped(grey, shift), grey));
  }
}

}  // namespace
}  // namespace qohdr::test
