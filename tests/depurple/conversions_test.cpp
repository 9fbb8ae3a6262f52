// The utilities that work on pixels. Buffers are exactly as large as they must be, so that the
// sanitizers see every overrun.
#include <gmock/gmock.h>

#include <functional>
#include <opencv2/imgproc.hpp>

#include "depurple/utils/float_color.h"
#include "depurple/utils/geometry.h"
#include "depurple/utils/layout.h"
#include "depurple/utils/network_input.h"
#include "depurple/utils/planar.h"
#include "depurple/utils/semi_planar_color.h"
#include "depurple/utils/weighted_add.h"
#include "tests/support/refusal.h"

namespace QoDeBlur {
namespace {

using Buffer = std::vector<uint8_t>;

// Bytes come from OpenCV's shared generator, which moves on with each draw, so two calls give
// different data.
Buffer noise(int count) {
  Buffer bytes(count);
  for (uint8_t& byte : bytes) byte = cv::theRNG();
  return bytes;
}

Buffer repeated(const Buffer& pattern, int times) {
  Buffer bytes;
  while (times--) bytes.insert(bytes.end(), pattern.begin(), pattern.end());
  return bytes;
}

// The left operand is taken by value, so neither argument changes and a buffer can be added to
// itself, as f.luma + f.luma does below.
Buffer operator+(Buffer a, const Buffer& b) {
  for (const uint8_t byte : b) a.push_back(byte);
  return a;
}

// Both planes are packed with a stride equal to the width, and chroma holds interleaved pairs. The
// views from in() and out() point into the vectors, so take them anew after a buffer is replaced.
struct TestFrame {
  static TestFrame random(cv::Size size) {
    // The chroma row count rounds down: a 33x5 frame gets 2 rows, 66 bytes, and a frame one row
    // high gets none.
    return {size, noise(size.area()), noise(size.height / 2 * size.width)};
  }
  Yuv420sp out() { return {{luma.data(), size.width}, {chroma.data(), size.width}}; }
  ConstYuv420sp in() const { return {{luma.data(), size.width}, {chroma.data(), size.width}}; }

  cv::Size size;
  Buffer luma, chroma;
};

TEST(SemiPlanarColor, BlocksAndRemainingColumnsEachHaveTheirOwnArithmetic) {
  const cv::Size size(19, 2);
  const Buffer red = repeated({255, 0, 0}, size.area());
  // The 7s mark bytes that must stay untouched. A row of 19 has only 9 whole chroma pairs, so the
  // last byte is still 7 afterwards.
  TestFrame frame = {size, Buffer(38), Buffer(19, 7)};
  rgb2nv12_neon(frame.out(), red.data(), size);
  // Each row is a block of 16 columns giving 76 and 3 remaining columns giving 77; the split
  // starts again on the next row.
  EXPECT_EQ(frame.luma, repeated(Buffer(16, 76) + Buffer(3, 77), 2));
  EXPECT_EQ(frame.chroma, repeated({84, 255}, 8) + Buffer({85, 255, 7}));
  rgb2yuv_neon(frame.out(), red.data(), size);
  EXPECT_EQ(frame.chroma, repeated({255, 84}, 8) + Buffer({255, 85, 7}));

  Buffer rgb(3 * 38);
  frame = {size, Buffer(38, 235), Buffer(19, 128)};
  yuv2rgb_neon(frame.in(), rgb.data(), size);
  EXPECT_EQ(rgb, repeated(Buffer(3 * 16, 253) + Buffer(3 * 3, 254), 2));

  rgb.resize(3 * 57);
  // With an odd height the third row has no partner. The first two rows still split into 16 and 3
  // columns, but the last follows the remaining columns' arithmetic throughout, hence 57 bytes of
  // 255.
  frame = {{19, 3}, Buffer(57, 255), Buffer(19, 128)};
  nv12_to_rgb_neon(frame.in(), rgb.data(), frame.size);
  EXPECT_EQ(rgb, repeated(repeated({255, 254, 254}, 16) + Buffer(9, 255), 2) + Buffer(57, 255));
}

TEST(Color, AgreesWithOpenCv) {
  const cv::Size size(38, 6);
  TestFrame frame = TestFrame::random(size);
  // OpenCV's video-range conversions clamp luma below 16 to black, so such levels are kept out of
  // the comparison.
  for (uint8_t& level : frame.luma) level = std::max<uint8_t>(level, 16);
  // The bytes are copied because cv::Mat needs writable memory. The row count depends on the
  // layout: 6 luma rows plus 3 chroma rows make 9 for NV21, while interleaved 4:4:4 has 6.
  const auto converted = [&](Buffer bytes, int code, int rows, int type) {
    cv::Mat result;
    cv::cvtColor(cv::Mat(rows, size.width, type, bytes.data()), result, code);
    return Buffer(result.datastart, result.dataend);
  };
  const auto distance = [](const Buffer& a, const Buffer& b) {
    return cv::norm(a, b, cv::NORM_INF);
  };
  Buffer pixels(3 * size.area()), yuv444 = pixels;

  const Buffer nv21 = frame.luma + frame.chroma;
  yuv2rgb_neon(frame.in(), pixels.data(), size);
  EXPECT_LE(distance(pixels, converted(nv21, cv::COLOR_YUV2RGB_NV21, 9, CV_8UC1)), 4);
  nv21_to_bgr_neon(frame.in(), pixels.data(), size);
  EXPECT_LE(distance(pixels, converted(nv21, cv::COLOR_YUV2BGR_NV21, 9, CV_8UC1)), 4);

  // Full range. OpenCV has V before U.
  yuv420sp_to_yuv444(frame.in(), yuv444.data(), size);
  // Splits the pairs into two planes of 57 bytes, the even bytes (V) first and then the odd ones
  // (U).
  Buffer yv12 = frame.luma;
  for (const int byte : {0, 1}) {
    for (size_t i = byte; i < frame.chroma.size(); i += 2) yv12.push_back(frame.chroma[i]);
  }
  ASSERT_TRUE(yuv420p2bgr(yv12.data(), pixels.data(), size));
  EXPECT_LE(distance(pixels, converted(yuv444, cv::COLOR_YCrCb2BGR, 6, CV_8UC3)), 2);

  // Puts U first for the NV12 reader. The colours stay the same, so yuv444, made before the swap,
  // is still the right reference.
  for (size_t i = 0; i < frame.chroma.size(); i += 2)
    std::swap(frame.chroma[i], frame.chroma[i + 1]);
  nv12_to_rgb_neon(frame.in(), pixels.data(), size);
  EXPECT_LE(distance(pixels, converted(yuv444, cv::COLOR_YCrCb2RGB, 6, CV_8UC3)), 2);

  // The copy only provides separate storage of the right size; both frames are overwritten with
  // V-first chroma before they are compared.
  TestFrame expected = frame;
  yuv444 = converted(pixels, cv::COLOR_RGB2YCrCb, 6, CV_8UC3);
  yuv444_to_yuv420sp(expected.out(), yuv444.data(), size);
  rgb2yuv_neon(frame.out(), pixels.data(), size);
  EXPECT_LE(distance(frame.luma + frame.chroma, expected.luma + expected.chroma), 2);
}

TEST(Conversions, WriteEveryPixelOfOddAndTinyFrames) {
  using Frame = const TestFrame&;
  // Two of the conversions take the frame by value because they replace its chroma; the caller's
  // frame must stay as it was for the second run and the next conversion.
  const std::function<void(Frame, uint8_t*)> conversions[] = {
      [](Frame f, uint8_t* out) { nv12_to_rgb_neon(f.in(), out, f.size); },
      [](Frame f, uint8_t* out) { yuv420sp_to_yuv444(f.in(), out, f.size); },
      [](Frame f, uint8_t* out) { yuv420p2bgr((f.luma + f.luma).data(), out, f.size); },
      [](Frame f, uint8_t* out) { yuv420p2yuv444p((f.luma + f.luma).data(), out, f.size); },
      [](TestFrame f, uint8_t* out) {
        // Here chroma rows round up: 3x3 needs 2 rows, 6 bytes, where random() made only 3.
        f.chroma = Buffer((f.size.height + 1) / 2 * f.size.width, 128);
        nv21_to_bgr_neon(f.in(), out, f.size);
      },
      [](TestFrame f, uint8_t* out) {
        f.chroma = Buffer((f.size.height + 1) / 2 * f.size.width, 128);
        yuv420sp_to_yuv444_even(f.in(), packed(out, f.size), f.size);
      },
  };
  for (const cv::Size size : {cv::Size(0, 3), {1, 1}, {1, 4}, {17, 1}, {3, 3}, {33, 5}}) {
    const TestFrame frame = TestFrame::random(size);
    for (const auto& convert : conversions) {
      // A byte that a conversion skips stays 0 in one buffer and 255 in the other, so equal
      // results mean that each byte was written.
      Buffer dark(3 * size.area(), 0), light(3 * size.area(), 255);
      convert(frame, dark.data());
      convert(frame, light.data());
      EXPECT_EQ(dark, light) << size << ", conversion " << &convert - conversions;
    }
  }
}

TEST(Layout, OddEdgesTakeOrGiveChromaByEachRoutinesRule) {
  const TestFrame frame = {{3, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {100, 200, 0, 50, 60, 0}};
  Buffer pixels(27);
  yuv420sp_to_yuv444(frame.in(), pixels.data(), frame.size);
  // These are the last two pixels of the odd bottom row. This routine reuses the chroma row above,
  // 100 and 200, while the even variant reads the second row, 50 and 60. The odd last column
  // shares the pair to its left.
  EXPECT_EQ(Buffer(pixels.end() - 6, pixels.end()), Buffer({8, 100, 200, 9, 100, 200}));
  yuv420sp_to_yuv444_even(frame.in(), {pixels.data(), 9}, frame.size);
  EXPECT_EQ(Buffer(pixels.end() - 6, pixels.end()), Buffer({8, 50, 60, 9, 50, 60}));

  // Sets the upper and lower pixel of one pair apart. The first writer still gives 100, whereas
  // the nearest one gives 103, from the lower row. The first also leaves the odd last row's chroma
  // unwritten, while the nearest one stores 50 and 60.
  pixels[9 + 1] = 103;  // the first chroma byte of pixel (0, 1)
  TestFrame back = {frame.size, Buffer(9), Buffer(6)};
  yuv444_to_yuv420sp(back.out(), pixels.data(), frame.size);
  EXPECT_EQ(back.luma + back.chroma, frame.luma + Buffer({100, 200, 0, 0, 0, 0}));
  // Cleared so that luma left by the first writer can't pass for the second one's output.
  back.luma = Buffer(9);
  yuv444_to_yuv420sp_nearest(back.luma.data(), back.chroma.data(), pixels.data(), frame.size, 3);
  EXPECT_EQ(back.luma + back.chroma, frame.luma + Buffer({103, 200, 0, 50, 60, 0}));
}

TEST(Layout, RoundTripsLoseNothing) {
  const Buffer planar = noise(6 * 4 * 3 / 2);
  Buffer full(6 * 4 * 3), back(planar.size());
  yuv420p2yuv444p(planar.data(), full.data(), {6, 4});
  EXPECT_EQ(full.back(), planar.back());
  yuv444p2yuv420p(full.data(), back.data(), {6, 4});
  EXPECT_EQ(back, planar);

  // Strides of 3, 4 and 7 floats leave one float of padding after the first row of the one- and
  // three-channel images. The zeros there must survive both directions.
  const std::vector<float> one = {1, 2, 0, 3, 4}, two = {5, 6, 7, 8, 9, 10, 11, 12};
  std::vector<float> three(13), one_back(5), two_back(8);
  merge_c1c2_f32({one.data(), 3}, {two.data(), 4}, {three.data(), 7}, {2, 2});
  EXPECT_THAT(three, testing::ElementsAre(1, 5, 6, 2, 7, 8, 0, 3, 9, 10, 4, 11, 12));
  split_c1c2_f32({one_back.data(), 3}, {two_back.data(), 4}, {three.data(), 7}, {2, 2});
  EXPECT_EQ(one_back, one);
  EXPECT_EQ(two_back, two);
}

TEST(FloatColor, TakesViewsAndRefusesOtherTypes) {
  cv::Mat3f image(5, 7);
  cv::randu(image, cv::Scalar::all(0), cv::Scalar::all(1));
  // The view's rows are 4 pixels wide but 7 apart, so code that treats it as continuous would miss
  // the red pixel in its last corner.
  cv::Mat3f view = image(cv::Rect(1, 1, 4, 3));
  view(2, 3) = {1, 0, 0};
  const cv::Mat3f yuv = rgb_to_yuv_f32(view);
  EXPECT_EQ(yuv(2, 3), cv::Vec3f(0.299, -0.14714119, 0.61497538));
  EXPECT_LT(cv::norm(yuv_to_rgb_f32(yuv), view, cv::NORM_INF), 1e-6);
  EXPECT_TRUE(rgb_to_yuv_f32({}).empty());
  qohdr::test::expect_refusals({{"src.empty()", [] { yuv_to_rgb_f32(cv::Mat3b(2, 2)); }}});
}

TEST(Geometry, TurnsAndScales) {
  const Buffer image = {1, 2, 3, 4, 5, 6};
  const auto turned = [&](auto rotate, int channels) {
    Buffer result(6);
    rotate(image.data(), result.data(), {3, 2}, channels);
    return result;
  };
  EXPECT_EQ(turned(rotate90, 1), Buffer({4, 1, 5, 2, 6, 3}));
  EXPECT_EQ(turned(rotate180, 1), Buffer({6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(turned(rotate270, 1), Buffer({3, 6, 2, 5, 1, 4}));
  // Two channels are not turned: the result keeps its initial zeros.
  EXPECT_EQ(turned(rotate90, 2), Buffer(6));

  const TestFrame frame = {{4, 2}, {0, 30, 60, 90, 100, 130, 160, 190}, {1, 2, 3, 4}};
  Buffer scaled(6 * 3);
  ASSERT_TRUE(resizeYuv420sp(frame.in(), frame.size, scaled.data(), {6, 2}, false));
  // Positions advance by (4 - 1) / 6 = 0.5 across and (2 - 1) / 2 = 0.5 down, so luma starts 0,
  // 15, 30 and the second row starts at 50, halfway between 0 and 100. The chroma pairs come out
  // swapped.
  EXPECT_EQ(scaled, Buffer({0, 15, 30, 45, 60, 75, 50, 65, 80, 95, 110, 125, 2, 1, 2, 1, 4, 3}));
  scaled = Buffer(3 * 4);
  EXPECT_TRUE(resizeYuv420sp(frame.in(), frame.size, scaled.data(), {3, 3}, true));
  EXPECT_FALSE(resizeYuv420sp(frame.in(), {4, 1}, scaled.data(), {2, 2}, true));
}

TEST(Geometry, AlignsToBlocksOrLeavesTheSize) {
  const auto aligned = [](cv::Size origin, int step) {
    // A side still at -1 afterwards was not written.
    cv::Size size(-1, -1);
    getAlignedSize(origin, size, step, 512);
    return size;
  };
  // Sizes grow from 512 in steps: 512, 992, 1472, so 1000 becomes 1472 and 500 becomes 512. With
  // step 0 nothing reaches 1000. In the last case the width would need 2^31 + 512, which an int
  // can't hold.
  EXPECT_EQ(aligned({1000, 500}, 480), cv::Size(1472, 512));
  EXPECT_EQ(aligned({1000, 500}, 0), cv::Size(-1, 512));
  EXPECT_EQ(aligned({INT_MAX, 513}, 1 << 30), cv::Size(-1, (1 << 30) + 512));
}

TEST(NetworkInput, IsNormalisedTurnedAndOfOneChromaOrder) {
  const auto input = [](ConstYuv420sp frame, cv::Size size, int rotation, bool is_nv21) {
    cv::Mat3f tensor(kNetworkSide, kNetworkSide);
    return preprocess(tensor.ptr<float>(), frame, size, rotation, is_nv21) ? tensor : cv::Mat3f();
  };
  const Buffer grey(6, 128);
  // The chroma view is empty; the two chroma bytes lie directly behind the four luma bytes.
  EXPECT_LT(cv::norm(input({{grey.data(), 2}, {}}, {2, 2}, 0, true)(0, 0) -
                     cv::Vec3f(0.0911068, 0.2139531, 0.4367930)),
            1e-6);

  TestFrame frame = TestFrame::random({30, 21});
  cv::Mat expected;
  cv::rotate(input(frame.in(), frame.size, 4, true), expected, cv::ROTATE_90_COUNTERCLOCKWISE);
  for (size_t i = 0; i < frame.chroma.size(); i += 2)
    std::swap(frame.chroma[i], frame.chroma[i + 1]);
  // The swapped pairs and the changed flag must cancel exactly, and rotation 3 must equal rotation
  // 4 turned a further quarter counterclockwise.
  EXPECT_EQ(cv::norm(input(frame.in(), frame.size, 3, false), expected), 0);

  EXPECT_TRUE(input(frame.in(), {1, 21}, 0, true).empty());
  // A width of 32 exceeds the stride of 30.
  EXPECT_TRUE(input(frame.in(), {32, 21}, 0, true).empty());
}

TEST(WeightedAdd, BlendsInPlaceAndOnlyWhereThereAreWeights) {
  const Buffer white(13, 255);
  const ConstBytes full = {white.data(), 13};
  Buffer result(13);
  const Bytes out = {result.data(), 13};
  weighted_add_neon(out, full, full, full, full, {13, 1});
  // Thirteen pixels are one block of 8, which loses a little to rounding, and 5 remaining ones,
  // which keep full white.
  EXPECT_EQ(result, Buffer(8, 252) + Buffer(5, 255));

  std::ranges::fill(result, 100);
  // The output is also the first source. (100 * 204 + 255 * 51) / 256 is 130.5, cut to 130 in
  // block and remainder alike.
  chess_weighted_add_neon(out, {result.data(), 13}, full, 204, 51, {13, 1});
  EXPECT_EQ(result, Buffer(13, 130));

  const Buffer a = {100, 200, 150, 10, 20, 30}, b = {200, 100, 150, 0, 0, 0}, w = {128, 64, 0};
  result = Buffer(6, 7);
  weighted_add_strided_neon({result.data(), 3}, {a.data(), 3}, {b.data(), 3}, {w.data(), 3}, full,
                            {3, 2}, 1);
  // The first pixel is (100 * 128 + 200 * 255) / 256 = 249. The weights cover one row only, so the
  // second keeps its 7s.
  EXPECT_EQ(result, Buffer({249, 149, 149, 7, 7, 7}));
  darken_merge({result.data(), 3}, {a.data(), 3}, {b.data(), 3}, 204, {3, 2});
  // Where a is darker the two are blended: (100 * 204 + 200 * 51) / 256 = 119. Elsewhere b is
  // taken unchanged, also on a tie, which gives 150 and not 149.
  EXPECT_EQ(result, Buffer({119, 100, 150, 0, 0, 0}));
}

}  // namespace
}  // namespace QoDeBlur
