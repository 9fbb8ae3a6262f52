/*
 * Checks rotation, resizing, color conversion, BMP files and level adjustments on images of a few
 * pixels, each with its expected bytes written out. Make builds an image from a width and a pixel
 * list. The exact bytes pin down rounding and border rules, so a change that looks harmless to the
 * eye still fails here.
 */
#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>

#include "facecnn/image/bmp.h"
#include "facecnn/image/color.h"
#include "facecnn/image/levels.h"
#include "facecnn/image/resize.h"
#include "facecnn/image/rotate.h"

namespace facecnn {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using Pixels = std::vector<uint8_t>;

template <int N = 1>
Image<N> Make(int width, const Pixels& pixels) {
  // The height follows from the number of bytes: 6 bytes at width 2 and 3 channels make one row.
  Image<N> image({width, static_cast<int>(pixels.size()) / N / width});
  image.pixels = pixels;
  return image;
}

TEST(Rotate, TurnsClockwise) {
  const GrayImage image = Make(3, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(RotateGray(image, 1).size, (Size{2, 3}));
  EXPECT_THAT(RotateGray(image, 1).pixels, ElementsAre(4, 1, 5, 2, 6, 3));
  EXPECT_THAT(RotateGray(image, 2).pixels, ElementsAre(6, 5, 4, 3, 2, 1));
  // Turns are taken modulo 4: -1 is one turn anticlockwise, and 4 gives back the same image.
  EXPECT_THAT(RotateGray(image, -1).pixels, ElementsAre(3, 6, 2, 5, 1, 4));
  EXPECT_EQ(RotateGray(image, 4).pixels, image.pixels);
  EXPECT_THAT(RotateBgr(Make<3>(2, image.pixels), 3).pixels, ElementsAre(4, 5, 6, 1, 2, 3));
}

TEST(Resize, KnownValues) {
  EXPECT_EQ(FitLongerSide({4000, 3000}, 256), (Size{256, 192}));
  // The shorter side is rounded: 51 * 96 / 100 = 48.96 gives 49.
  EXPECT_EQ(FitLongerSide({51, 100}, 96), (Size{49, 96}));

  // A fraction of 0 counts as 1, and the last pair of pixels serves all positions beyond it.
  const Pixels ramp{255, 0, 128};
  // Positions advance by half a pixel. The first is 255 * 255 / 256 = 254, since its fraction
  // counts as 1/256. Position 2 has no right neighbour, so it uses the pair 0 and 128 again and
  // repeats the values of position 1.
  EXPECT_THAT(ResizeGrayBilinear88(Make(3, ramp), {6, 1}).pixels,
              ElementsAre(254, 127, 0, 64, 0, 64));
  EXPECT_THAT(ResizeGrayBilinear88(Make(1, ramp), {1, 6}).pixels,
              ElementsAre(254, 127, 0, 64, 0, 64));
  EXPECT_THAT(ResizeBgrBilinear88(Make<3>(2, {0, 10, 200, 100, 10, 0}), {4, 1}).pixels,
              ElementsAre(0, 10, 199, 50, 10, 100, 0, 10, 199, 50, 10, 100));

  const GrayImage image = Make(5, {0, 1, 2, 3, 4, 10, 11, 12, 13, 14});
  // Source columns are truncated: 0, 1.67 and 3.33 pick 0, 1 and 3.
  EXPECT_THAT(ResizeGrayNearest(image, {3, 1}).pixels, ElementsAre(0, 1, 3));
  EXPECT_THAT(DecimateGray2(image, true).pixels, ElementsAre(0, 2));
  // Each pixel is the truncated mean of a 2 by 2 block: (0 + 1 + 10 + 11) / 4 = 5. The canvas
  // beyond the halved image is filled with 128.
  EXPECT_THAT(HalveGray(image, {3, 2}).pixels, ElementsAre(5, 7, 128, 128, 128, 128));
}

TEST(Color, SurvivesARoundTripInEitherChromaOrder) {
  for (const ChromaOrder order : {ChromaOrder::kUv, ChromaOrder::kVu}) {
    BgrImage orange({2, 2});
    for (size_t i = 0; i < 12; ++i) orange.pixels[i] = Pixels{30, 120, 220}[i % 3];
    // Four luma bytes, then a single chroma pair that all four pixels share.
    Pixels frame(6);
    BgrToYuv420sp(orange, frame.data(), 2, &frame[4], 2, order);
    EXPECT_EQ(frame[0], 140);
    EXPECT_EQ(frame[order == ChromaOrder::kUv ? 4 : 5], 66);

    const YuvView view{{frame.data(), {2, 2}}, &frame[4], order};
    // Rounding in both directions costs up to one level per channel.
    const auto is_orange = ElementsAre(29, 119, 220);
    EXPECT_THAT(ResizeNearestYuv420spPlanesToBgr(view, {1, 1}).pixels, is_orange);
    EXPECT_THAT(ResizeYuv444spToBgr(view, {1, 1}).pixels, is_orange);
    // Nv21ToBgrHalf takes no order argument, so it can be checked with this order alone.
    if (order == ChromaOrder::kVu) {
      EXPECT_THAT(Nv21ToBgrHalf(view.luma, view.chroma).pixels, is_orange);
    }
  }
  EXPECT_THAT(RgbaToBgr(Make<4>(1, {1, 2, 3, 4})).pixels, ElementsAre(3, 2, 1));
  // The rows are 4 bytes apart with 3 in use. The last row ends without its spare byte, so a copy
  // may not read a full stride there.
  const Pixels rows{1, 2, 3, 0, 4, 5, 6};
  EXPECT_THAT(CopyBgrRows(rows.data(), {1, 2}, 4).pixels, ElementsAre(1, 2, 3, 4, 5, 6));
}

TEST(Color, BilinearResizesDifferInRounding) {
  const Pixels frame{100, 200, 100, 200, 128, 128};
  const YuvView view{{frame.data(), {2, 2}}, &frame[4], ChromaOrder::kUv};
  // Chroma of 128 is neutral, so a single channel shows the blended luma.
  const auto middle = [](BgrImage image) { return image.at(image.size.width / 2, 0)[1]; };
  // Gray comes out one level darker.
  EXPECT_EQ(middle(ResizeYuv420spToBgr(view.luma, view.order, {8, 1})), 148 - 1);
  EXPECT_EQ(middle(ResizeYuv420spPlanesToBgr(view, {8, 1})), 147 - 1);
  EXPECT_EQ(middle(ResizeYuv420spPlanesToBgr(view, {4, 1})), 148 - 1);
}

TEST(Color, LetterboxKeepsProportions) {
  const Pixels gray(8 * 4 * 3 / 2, 128);
  const auto lit = [&](Size frame, Size canvas_size) {
    BgrImage canvas = LetterboxYuv420spToBgr({gray.data(), frame}, {}, canvas_size).value();
    Pixels mask;
    // Reduces the canvas to a mask: 1 where the gray picture landed, 0 where the canvas stayed
    // black. The picture sits at the top left, so an 8 by 4 frame fills just the upper row of a 2
    // by 2 canvas.
    for (size_t i = 0; i < canvas.pixels.size(); i += 3) mask.push_back(canvas.pixels[i] > 0);
    return mask;
  };
  EXPECT_THAT(lit({8, 4}, {2, 2}), ElementsAre(1, 1, 0, 0));
  EXPECT_THAT(lit({4, 8}, {2, 2}), ElementsAre(1, 0, 1, 0));
  EXPECT_THAT(lit({8, 4}, {8, 1}), Each(1));
  EXPECT_FALSE(LetterboxYuv420spToBgr({gray.data(), {8, 4}}, {}, {2, 4}));
}

TEST(Bmp, RoundTripsAndRefusesShortFiles) {
  // The process number keeps tests that run at the same time from sharing a file.
  const std::string path = testing::TempDir() + "facecnn_" + std::to_string(getpid()) + ".bmp";
  const BgrImage color = Make<3>(1, {255, 0, 0, 0, 0, 255});
  ASSERT_TRUE(SaveBgrBmp(path, color));
  // A row of one pixel takes 3 bytes and is padded to 4, after 54 bytes of headers.
  EXPECT_EQ(std::filesystem::file_size(path), 54 + 2 * 4);
  EXPECT_EQ(std::get<BgrImage>(LoadBmp(path).value()).pixels, color.pixels);
  EXPECT_THAT(LoadBmpGray(path).value().pixels, ElementsAre(25, 79));

  const GrayImage gray = Make(3, {1, 2, 3, 4, 5, 255});
  ASSERT_TRUE(SaveGrayBmp(path, gray));
  EXPECT_EQ(LoadBmpGray(path).value().pixels, gray.pixels);
  // Cuts off one byte at a time down to an empty file, so every incomplete length is tried.
  for (auto size = std::filesystem::file_size(path); size-- > 0;) {
    std::filesystem::resize_file(path, size);
    EXPECT_FALSE(LoadBmpGray(path)) << size;
  }
  std::filesystem::remove(path);
  EXPECT_FALSE(LoadBmp(path));
  EXPECT_FALSE(SaveGrayBmp(path + "/no/such/folder", gray));
}

TEST(Levels, KnownValues) {
  // The cumulative counts are 2, 3 and 4. Less the first count they become 0, 1/2 and 1 of the
  // range, hence 0, 128 and 255. A single-level image has no such range and stays as it is.
  EXPECT_THAT(EqualizeHistGray(Make(4, {9, 9, 20, 21})).pixels, ElementsAre(0, 0, 128, 255));
  EXPECT_THAT(EqualizeHistGray(Make(2, {7, 7})).pixels, Each(7));

  const auto [mean, deviation] = MeanStdBgr(Make<3>(2, {0, 10, 20, 12, 10, 26}));
  EXPECT_EQ(mean, 13);
  // Taken over the six bytes as one set the deviation would be about 8, so 3 tells the two ways of
  // computing it apart.
  EXPECT_EQ(deviation, 3);

  const TapWeight weights[] = {{0}, {32}};
  EXPECT_THAT(VerticalTapSum8(Make(2, {10, 1, 20, 1, 40, 1, 80, 1}), weights, 1, 2).pixels,
              ElementsAre(15, 0, 30, 0, 0, 0, 0, 0));
}

}  // namespace
}  // namespace facecnn
