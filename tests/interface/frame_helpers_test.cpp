// The exported functions that work on single frames.
#include <gmock/gmock.h>

#include <opencv2/imgcodecs.hpp>
#include <span>

#include "interface/text_stamp.h"
#include "tests/support/settings.h"
#include "tools/burst.h"
#include "tools/camera_service.h"
#include "tools/padded_frame.h"

namespace qohdr {
namespace {

using testing::ElementsAre;
using tools::PaddedFrame;

// Rendered anew at each call; the comparison with a second picture() relies on equal renderings.
tools::Frame picture() { return test::Scene({160, 120}).render({}); }

// Planes with no byte to spare, so that a sanitizer sees any overrun.
struct PackedFrame {
  explicit PackedFrame(cv::Size size) {
    QoAllocBuffer(&buffer, size.width, size.height, size.width, 0);
  }
  ~PackedFrame() { QoFreeBuffer(&buffer); }

  cv::Mat luma() const { return cv::Mat(buffer.height, buffer.width, CV_8UC1, buffer.Plane[0]); }

  QoImageBuffer buffer = {};
};

TEST(FrameBuffer, CopiesStayWithinBothBuffers) {
  const tools::Frame frame = picture();
  QoImageBuffer padded_source, padded_copy;
  const PaddedFrame source(frame), copy(frame.y.size());
  PackedFrame packed({160, 120}), turned({120, 160}), other({160, 60});
  padded_source = source.buffer(), padded_copy = copy.buffer();

  // The picture goes from padded rows to tight ones and back, so both pitches have to be honoured:
  // a copy in one block would carry padding into the pixels.
  EXPECT_EQ(QoCopyBuffer(&packed.buffer, &padded_source), 1);
  EXPECT_EQ(QoCopyBuffer(&padded_copy, &packed.buffer), 1);
  EXPECT_EQ(test::psnr(copy.pixels().y, frame.y), 100);
  EXPECT_EQ(test::psnr(copy.pixels().uv, frame.uv), 100);
  EXPECT_TRUE(copy.padding_is_untouched());

  // Swapped sides are accepted both ways, 160x120 to 120x160 and back, while half the height is
  // refused with 0.
  EXPECT_EQ(QoCopyBuffer(&turned.buffer, &packed.buffer), 1);
  EXPECT_EQ(QoCopyBuffer(&packed.buffer, &turned.buffer), 1);
  EXPECT_EQ(QoCopyBuffer(&other.buffer, &packed.buffer), 0);
}

TEST(FrameBuffer, RgbaGoesToNv21AndBack) {
  std::array<uint8_t, 16> rgba = {255, 0, 0, 9, 255, 255, 255, 9, 0, 0, 0, 9, 0, 0, 255, 9};
  std::array<uint8_t, 4> luma;
  std::array<uint8_t, 2> chroma;
  rgba2yuv420sp(luma.data(), chroma.data(), rgba.data(), 2, 2, 2, 2);
  // Full-range luma: 0.299 * 255 = 76 for red and 0.114 * 255 = 29 for blue.
  EXPECT_THAT(luma, ElementsAre(76, 255, 0, 29));
  // V, then U, both from the top left, red pixel; averaged over the four pixels, U would come out
  // above 128 instead of 91.
  EXPECT_THAT(chroma, ElementsAre(255, 91));
  yuv420sp2rgba(luma.data(), chroma.data(), rgba.data(), 2, 2, 2, 2);
  // The red does not come back whole, as V stopped at 255, and the alpha of 9 becomes 255.
  EXPECT_THAT(std::span(rgba).first(4), ElementsAre(220, 16, 0, 255));
}

TEST(FrameFiles, DumpsReadBackAsTheFrame) {
  const test::ScopedDeviceRoot device;
  const std::string folder = device.path("/sdcard/");
  const tools::Frame frame = picture();
  const PaddedFrame padded(frame);
  QoImageBuffer source = padded.buffer();
  const PackedFrame first(frame.y.size()), second(frame.y.size());

  // Each step works on what the one before it wrote, so the comparison at the end covers the whole
  // chain. A padding byte kept in the raw dump would shift the rows after it.
  QoDumpRawBuffer(&source, (folder + "raw").c_str());
  readYuvData((folder + "raw").c_str(), first.buffer.Plane[0], 160, 120);
  dumpYuvData("again", first.buffer.Plane[0], 160, 120, 160 * 120, 160, folder.c_str());
  readYuvData((folder + "again.yuv").c_str(), second.buffer.Plane[0], 160, 120);
  dumpYuvToJpg("x.png", second.buffer.Plane[0], 160, 120, 0, 0, folder.c_str());

  const cv::Rect below_caption(0, 70, 160, 50);
  EXPECT_GT(test::psnr(cv::imread(folder + "x.png")(below_caption), to_bgr(frame)(below_caption)),
            35);
}

TEST(TextStamp, ReadsUprightInEveryOrientationAndSparesThePadding) {
  const PaddedFrame frame(cv::Size(400, 300));
  const QoImageBuffer buffer = frame.buffer();
  // 5000 characters cannot fit into 400 columns, so the text has to be clipped before the padding.
  drawTextInYuv(std::string(5000, 'x').c_str(), buffer.Plane[0], 400, 300, buffer.Pitch[0] * 300,
                buffer.Pitch[0], 1, 2, 0);
  const cv::Rect corner(0, 10, 150, 25);
  for (const int angle : {0, 90, 180, 270}) {
    // One call draws the text for all four directions: turning the luma by each angle must bring
    // more than 500 white pixels into the same corner of 150x25 = 3750.
    EXPECT_GT(cv::countNonZero(rotateMatByAngle(frame.pixels().y, angle)(corner) == 255), 500)
        << angle;
  }
  EXPECT_TRUE(frame.padding_is_untouched());
}

TEST(RedEye, DeliversTheFrameEvenIntoASmallerOutput) {
  const tools::Frame frame = picture();
  const PaddedFrame source(frame), smaller(cv::Size(80, 60));
  HostImage input = source.host_image(), output = smaller.host_image();
  const EyeBlock eyes = {};
  EXPECT_EQ(QVR_REDEYE_REDUCTION(nullptr, &input, &eyes, 0, &output), 0);
  // The output gets the top left 80x60 pixels, cropped and not scaled.
  EXPECT_EQ(test::psnr(smaller.pixels().y, frame.y({0, 0, 80, 60})), 100);
  EXPECT_TRUE(smaller.padding_is_untouched());

  input.pitches[1] += 2;
  EXPECT_EQ(QVR_REDEYE_REDUCTION(nullptr, &input, &eyes, 0, &output), -1);
}

TEST(Helpers, NoFailureReachesTheHost) {
  const PaddedFrame source(picture());
  QoImageBuffer input = source.buffer(), without_luma = input;
  without_luma.Plane[0] = nullptr;
  unsigned char* luma = input.Plane[0];
  EXPECT_NO_THROW(remove_redeyes(&input, &without_luma, nullptr, 0));
  EXPECT_NO_THROW(dumpYuvToJpg("no_extension", luma, 8, 8, 0, 0, "nowhere"));
  EXPECT_NO_THROW(drawTextInRgb("text", nullptr, 8, 8, CV_8UC3));
  // 63 is one byte less than 8x8 pixels take.
  EXPECT_NO_THROW(drawTextInYuv("text", luma, 8, 8, /*size=*/63, 8, 1, 1, 0));
  EXPECT_EQ(test::psnr(source.pixels().y, picture().y), 100);

  QoImageBuffer unequal_pitches = input;
  EXPECT_EQ(QoGetBufferStride(&unequal_pitches), input.Pitch[0]);
  // Planes whose pitches differ have no single stride, and 0 says so.
  unequal_pitches.Pitch[1] += 2;
  EXPECT_EQ(QoGetBufferStride(&unequal_pitches), 0);
}

// A pitch that runs backwards would lead each row before the last: here into memory of the test's.
TEST(Helpers, NoEntryFollowsAPitchBackwards) {
  const test::ScopedProperty stamp_with_camera_name("persist.camera.capture.qohdr.stamp", "2");
  const tools::Frame frame = picture();
  const PaddedFrame source(frame);
  cv::Mat1b block(400, 160, PaddedFrame::kUntouched);
  // Followed backwards, 120 luma rows would run from row 200 up to row 81 and 60 chroma rows from
  // 399 up to 340, all inside the block, so stray writes can be counted there.
  const QoImageBuffer backwards = {
      QoImageBuffer::kNv21, 160, 120, {-160, -160}, {block.ptr(200), block.ptr(399)}};
  HostImage input = source.host_image();
  HostImage output = {
      HostImage::kNv21, 160, 120, {backwards.Plane[0], backwards.Plane[1]}, {-160, -160}};

  const EyeBlock eyes = {};
  EXPECT_EQ(QVR_REDEYE_REDUCTION(nullptr, &input, &eyes, 0, &output), -1);
  QoImageBuffer from = source.buffer(), to = backwards;
  remove_redeyes(&from, &to, nullptr, 0);
  std::array<int32_t, 6> no_request = {};  // so that the preview's answers stay in turn
  nightPreviewProcess(&from, &to, 90, 0, nullptr, no_request.data());
  drawTextInYuv("text", to.Plane[0], 160, 120, /*size=*/block.total(), -160, 1, 2, 0);
  EXPECT_EQ(cv::countNonZero(block != PaddedFrame::kUntouched), 0);

  const test::ScopedDeviceRoot device;
  const std::filesystem::path dump = device.path("/sdcard/backwards");
  // Both writers create the file and leave it empty.
  for (const auto write : {&QoDumpBuffer, &QoDumpRawBuffer}) {
    write(&to, dump.c_str());
    EXPECT_EQ(std::filesystem::file_size(dump), 0);
  }
}

TEST(Preview, CopiesTheFrameAndAlternatesItsAnswers) {
  const tools::Frame frame = picture();
  const PaddedFrame source(frame), copy(frame.y.size()), unasked(frame.y.size());
  QoImageBuffer input = source.buffer(), output = copy.buffer(), unasked_output = unasked.buffer();
  // Calls 1 to 100 get the first answer, 101 to 201 the second, and 202 the first again. The count
  // outlives a call, so a counted call from another test would shift these limits.
  for (int call = 1; call <= 202; ++call) {
    // A call without a record is not counted.
    if (call == 50) {
      EXPECT_EQ(nightPreviewProcess(&input, &unasked_output, 0, 0, nullptr, nullptr), 0);
    }
    // The 1 in the second place asks for an answer; the 9s show that the other values are written
    // too.
    std::array<int32_t, 6> values = {9, 1, 9, 9, 9, 9};
    nightPreviewProcess(&input, &output, 0, 0, nullptr, values.data());
    ASSERT_EQ(values, call <= 100 || call == 202 ? (std::array{0x3EB3D428, 3, 0, -10, 6, 0})
                                                 : (std::array{0x3DD4B05B, 4, 0, 0, 0, -12}))
        << call;
  }
  EXPECT_EQ(test::psnr(copy.pixels().y, frame.y), 100);
  EXPECT_EQ(test::psnr(unasked.pixels().y, frame.y), 100);
}

TEST(RawLighten, BrightensTheKeptFrameWithinEachChannelsWhite) {
  cv::Mat1w ramp(1, 4032);
  for (int x = 0; x < ramp.cols; ++x) ramp(x) = x * 1023 / ramp.cols;
  const cv::Mat1w dark = cv::repeat(ramp, 3024, 1);
  cv::Mat1w bright = cv::repeat(cv::min(ramp * 2, 1023), 3024, 1);
  // Frame 1 is kept and frame 2 is brightened in place: the const covers the matrix header, while
  // the pixels are written through raw.data.
  const auto process = [](const cv::Mat1w& raw, int number, GainInfo gains) {
    QoImageBuffer frame = {QoImageBuffer::kRaw16, raw.cols, raw.rows, {}, {raw.data}};
    processRawData(&frame, -6, number, &gains, nullptr);
  };
  const GainInfo gains = {{}, 2, 1, 1.5};

  process(bright, 2, gains);  // nothing is kept yet
  process(dark, 1, gains);
  process(bright, 2, {{}, 0, 1, 1});
  // Neither a call with nothing kept nor one with a gain of 0 changes the frame; brightened with
  // the gains above, this pixel would be 511.
  EXPECT_EQ(bright(0, 4031), 1023);

  process(dark, 1, gains);
  process(bright, 2, gains);
  // The ramp holds 800 * 1023 / 4032 = 202 here, so about 404 is expected.
  EXPECT_NEAR(bright(0, 800), 2 * dark(0, 800), 8);
  // A channel's white is 1023 divided by its gain: 1023 / 2 = 511, 1023 / 1.5 = 682, and 1023 for
  // the two pixels with a gain of 1.
  EXPECT_THAT((std::array{bright(0, 4030), bright(0, 4031), bright(1, 4030), bright(1, 4031)}),
              ElementsAre(1023, 511, 682, 1023));
}

}  // namespace
}  // namespace qohdr
