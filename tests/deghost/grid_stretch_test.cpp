#include "deghost/grid_stretch.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

namespace qohdr::test {
namespace {

const cv::Size kGrid(37, 29);  // cells: tiles of 8 end in part at the right and at the bottom

// A map that is zero but for a few patches: one across the seam of two tiles, lone cells at the
// edge of a tile, which the next tile reaches by its margin, and, unless `inside`, two in corners.
cv::Mat sparse_map(int channels, float low, float high, cv::RNG& rng, bool inside = false) {
  cv::Mat map = cv::Mat::zeros(kGrid, CV_32FC(channels));
  std::vector<cv::Rect> patches = {{6, 10, 4, 5}, {16, 7, 1, 1}, {20, 13, 1, 1}, {29, 21, 1, 1}};
  if (!inside) patches.insert(patches.end(), {{0, 0, 3, 2}, {33, 25, 4, 4}});
  for (const cv::Rect& patch : patches) rng.fill(map(patch), cv::RNG::UNIFORM, low, high);
  return map;
}

cv::Mat stretched(const cv::Mat& map, int scale) {
  cv::Mat result;
  cv::resize(map, result, map.size() * scale, 0, 0, cv::INTER_LINEAR);
  return result;
}

// The plane as a stretch of the whole grid changes it, within the area and the grid's reach.
cv::Mat added_whole(cv::Mat plane, const cv::Mat& correction, int scale, cv::Rect area) {
  cv::Mat lifts, cuts;
  cv::Mat(cv::max(correction, 0.0f)).convertTo(lifts, plane.type());
  cv::Mat(cv::max(-correction, 0.0f)).convertTo(cuts, plane.type());
  const cv::Rect reach = area & cv::Rect(cv::Point(), correction.size() * scale);
  cv::Mat part = plane(reach);
  part += stretched(lifts, scale)(reach);
  part -= stretched(cuts, scale)(reach);
  return plane;
}

cv::Mat blended_whole(cv::Mat plane, const cv::Mat& fill, const cv::Mat& weight, int scale,
                      cv::Rect area) {
  const cv::Rect reach = area & cv::Rect(cv::Point(), fill.size() * scale);
  cv::Mat part = plane(reach);
  cv::Mat own, share = stretched(weight, scale)(reach);
  part.convertTo(own, fill.type());
  if (fill.channels() == 2) cv::merge(std::vector<cv::Mat>{share, share}, share);
  own += cv::Mat(stretched(fill, scale)(reach) - own).mul(share);
  own.convertTo(part, plane.type());
  return plane;
}

// Visited a tile at a time, and only near the cells that hold something, each pixel changes as a
// stretch of the whole grid would change it: the seams of the tiles, their margins, the grid's
// edges and a plane that reaches beyond the grid.
TEST(GridStretch, TilesChangeEachPixelAsTheWholeGridWould) {
  const struct {
    int scale;
    int channels;
  } cases[] = {{4, 1}, {8, 2}, {16, 1}, {16, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE("scale " + std::to_string(c.scale) + ", channels " + std::to_string(c.channels));
    cv::RNG rng(c.scale * 10 + c.channels);
    const cv::Size size = kGrid * c.scale + cv::Size(3, 2);
    cv::Mat plane(size, CV_8UC(c.channels));
    rng.fill(plane, cv::RNG::UNIFORM, 0, 256);
    const cv::Rect area(c.scale + 5, 3, size.width - c.scale - 5, size.height - 3 * c.scale);
    const cv::Mat correction = sparse_map(c.channels, -40, 40, rng);
    const cv::Mat fill = sparse_map(c.channels, 0, 255, rng);
    const cv::Mat weight = sparse_map(1, 0, 1, rng, /*inside=*/true);

    cv::Mat added = plane.clone();
    add_stretched(added, correction, c.scale, area);
    EXPECT_EQ(cv::norm(added, added_whole(plane.clone(), correction, c.scale, area), cv::NORM_INF),
              0);
    EXPECT_GT(cv::norm(added, plane, cv::NORM_INF), 0);

    cv::Mat blended = plane.clone();
    blend_stretched(blended, fill, weight, c.scale, area);
    EXPECT_EQ(
        cv::norm(blended, blended_whole(plane.clone(), fill, weight, c.scale, area), cv::NORM_INF),
        0);
    EXPECT_GT(cv::norm(blended, plane, cv::NORM_INF), 0);
  }
}

}  // namespace
}  // namespace qohdr::test
