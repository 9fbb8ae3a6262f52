/*
 * Runs the block-flow remap kernels on random or constant planes and compares their output pixel
 * for pixel. The table of members lets the same tests drive each kernel with its own pixel type
 * and block size; blended() recomputes the expected values one pixel at a time. Further tests push
 * vectors beyond the plane, and the last one goes through the remap of a whole YUV buffer.
 */
#include "align/warp/block_remap.h"

#include <climits>
#include <functional>

#include "align/warp/yuv_remap.h"
#include "tests/align/truth.h"

namespace qohdr::test {
namespace {

// `levels` is the exclusive upper bound of the random pixel values, `block` the pixels per vector
// along each axis, and `weight_sum` what the four integer blending weights add up to.
struct Member {
  const char* name;
  int type, levels, block, weight_sum;
  std::function<void(const cv::Mat&, cv::Mat&, const cv::Mat&, const cv::Mat&)> remap;
};

const Member kMembers[] = {
    {"luma", CV_8UC1, 256, 16, 256, remap_flow_8UC1_neon},
    {"chroma", CV_8UC2, 256, 8, 256, remap_flow_x4_neon},
    {"8 bit", CV_8UC1, 256, 8, 256, remap_p8_8UC1_neon},
    {"10 bit", CV_16UC1, 1024, 8, 64, [](auto&... a) { remap_p8_16UC1_neon(a..., false); }},
    {"14 bit", CV_16UC1, 65536, 8, 256,
     [](auto&... a) { remap_p8_16UC1_14_bit_neon(a..., false); }},
};

cv::Mat random_image(cv::Size size, int type, int low, int high, int seed = 1) {
  cv::Mat image(size, type);
  cv::RNG(seed).fill(image, cv::RNG::UNIFORM, low, high);
  return image;
}

// One output value by the definition, for a pixel whose samples lie inside `src`.
int blended(const Member& member, const cv::Mat1i& src, const cv::Mat1i& dx, const cv::Mat1i& dy,
            cv::Point p) {
  // The pixel's centre in units of blocks, whose own centres lie at node + 0.5. With blocks of 8,
  // x = 3 gives 0.4375, so the nodes are -1 and 0, weighted 0.0625 and 0.9375; node -1 is then
  // clamped to cell 0.
  const cv::Point2d position = (cv::Point2d(p) + cv::Point2d(0.5, 0.5)) / member.block;
  const cv::Point first(cvFloor(position.x - 0.5), cvFloor(position.y - 0.5));
  int sum = 0;
  for_each_cell({2, 2}, [&](cv::Point corner) {
    const cv::Point node = first + corner;
    const double weight =
        (1 - std::abs(position.x - node.x - 0.5)) * (1 - std::abs(position.y - node.y - 0.5));
    const cv::Point cell(std::clamp(node.x, 0, dx.cols - 1), std::clamp(node.y, 0, dx.rows - 1));
    // With blocks of 16 the scaled weights fall on quarters: pixel (0, 0) has 56.25, 63.75, 63.75
    // and 72.25, which round to 56, 64, 64 and 72, still 256 in all.
    sum += cvRound(weight * member.weight_sum) * src(p + cv::Point(dx(cell), dy(cell)));
  });
  return sum / member.weight_sum;
}

TEST(BlockRemap, BlendsTheFourNearestBlocksInEverySegmentOfARow) {
  // No multiple of 8 or 16: the vector grids round down, and the last columns and rows reuse the
  // outer cells.
  const cv::Size size(83, 53);
  for (const Member& member : kMembers) {
    SCOPED_TRACE(member.name);
    const cv::Mat src = random_image(size, member.type, 0, member.levels);
    cv::Mat1i dx = random_image(size / member.block, CV_32S, -3, 4, 2);
    cv::Mat1i dy = random_image(size / member.block, CV_32S, -3, 4, 3);
    // The outer blocks point inwards.
    for (cv::Mat1i first : {dx.col(0), dy.row(0)}) first = 2;
    // These loop variables are headers onto dx and dy, so assigning writes through. It is needed
    // because blended() reads `src` without any bounds handling.
    for (cv::Mat1i last : {dx.col(dx.cols - 1), dy.row(dy.rows - 1)}) last = -2;
    cv::Mat dst(size, member.type);
    member.remap(src, dst, dx, dy);

    for (int channel = 0; channel < src.channels(); ++channel) {
      cv::Mat before, after;
      cv::extractChannel(src, before, channel);
      cv::extractChannel(dst, after, channel);
      const cv::Mat1i source = before;
      cv::Mat1i expected(size);
      for_each_cell(size, [&](cv::Point p) { expected(p) = blended(member, source, dx, dy, p); });
      EXPECT_TRUE(same_pixels(cv::Mat1i(after), expected));
    }
  }
}

TEST(BlockRemap, NoVectorLeadsOutOfThePlane) {
  for (const Member& member : kMembers) {
    for (const int far : {INT_MIN, -1000, -3, 3, 1000, INT_MAX}) {
      cv::Mat surroundings(40, 61, member.type, cv::Scalar::all(0));
      // A view into the black surroundings: a read past the plane's edge would mix 0 into the 200.
      const cv::Mat src = surroundings(cv::Rect(16, 8, 29, 24)).setTo(cv::Scalar::all(200));
      const cv::Mat1i vectors(1, 1, far);
      cv::Mat dst(src.size(), member.type);
      member.remap(src, dst, vectors, vectors);
      EXPECT_TRUE(same_pixels(dst, src)) << member.name << " " << far;
    }
  }
}

TEST(BlockRemap, MirrorsRunsThatLieOutside) {
  for (const Member& member : {kMembers[0], kMembers[1]}) {
    const cv::Mat src = random_image({48, 32}, member.type, 0, 256);
    cv::Mat dst(src.size(), member.type), mirrored;
    // Column x reads x - 48, which mirrors to 47 - x; row y reads y + 32, which mirrors to 31 - y.
    // That is the whole image flipped along both axes.
    member.remap(src, dst, cv::Mat1i(1, 1, -48), cv::Mat1i(1, 1, 32));
    cv::flip(src, mirrored, -1);
    EXPECT_TRUE(same_pixels(dst, mirrored)) << member.name;
  }
}

TEST(BlockRemap, KeepsTheRowParityWhenItClamps) {
  for (const int rows : {8, 9}) {
    cv::Mat1w src(rows, 14), dst(rows, 14);
    // Each row holds its parity. Row 1 moved by -20 must land on an odd row, so clamping it to row
    // 0 would fail; 8 and 9 rows end on either parity.
    for (int y = 0; y < rows; ++y) src.row(y) = y % 2;
    for (const int dy : {-20, 20}) {
      remap_p8_16UC1_neon(src, dst, cv::Mat1i(1, 1, 0), cv::Mat1i(1, 1, dy), true);
      EXPECT_TRUE(same_pixels(dst, src)) << rows << " " << dy;
    }
  }
}

TEST(YuvRemap, RoundsLumaAndChromaEachToItsOwnPixels) {
  const cv::Size size(64, 48);
  const YuvPlanes src = {random_image(size, CV_8UC1, 0, 256),
                         random_image(size / 2, CV_8UC2, 0, 256)};
  cv::Mat buffer(size.height * 3 / 2, size.width, CV_8UC1);
  // Flow vectors count two luma pixels or one chroma pixel: 1.3 becomes 2.6, rounded to 3, in luma
  // but 1 in chroma. Chroma is thus not half of the rounded luma shift.
  remap_yuv_buffer_by_flow_neon(src, buffer, {cv::Mat1f(3, 4, 1.3f), cv::Mat1f(3, 4, -2.f)});
  const YuvPlanes dst = YuvPlanes::of_buffer(buffer, size);
  const cv::Rect luma(0, 8, 56, 40), chroma = chroma_region(luma);
  EXPECT_TRUE(same_pixels(dst.y(luma), src.y(luma + cv::Point(3, -4))));
  EXPECT_TRUE(same_pixels(dst.uv(chroma), src.uv(chroma + cv::Point(1, -2))));
}

}  // namespace
}  // namespace qohdr::test
