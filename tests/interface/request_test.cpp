// What the API does with a request before any branch runs. None of it needs OpenCL.
#include <gmock/gmock.h>

#include <fstream>
#include <span>
#include <sstream>

#include "support/exposure_reports.h"
#include "tests/support/settings.h"
#include "tools/camera_service.h"
#include "tools/padded_frame.h"

namespace qohdr {
namespace {

using testing::HasSubstr;
using tools::PaddedFrame;

const cv::Size kSize(128, 96);

// Luma and both chroma channels hold the same level, so a whole frame can be recognised by one
// number.
tools::Frame flat_frame(int level) {
  return {cv::Mat(kSize, CV_8UC1, cv::Scalar(level)),
          cv::Mat(kSize / 2, CV_8UC2, cv::Scalar::all(level))};
}

// A sound request of three frames, to be spoiled.
struct Call {
  // The levels differ so that delivered() tells which frame was written. kNone is what the canvas
  // holds before anything writes to it.
  enum Level { kFirst = 10, kSecond = 80, kThird = 200, kNone = PaddedFrame::kUntouched };

  Call() {
    // The three frames repeat through the list, slot 3 showing the first one again, so a test can
    // raise the count without adding images.
    for (int i = 0; i < HostImageList::kCapacity; ++i) list.images[i] = frames[i % 3].host_image();
  }

  int64_t process() {
    return QVR_HDR_Process(handle, list_argument, &exposure, nullptr, output_argument,
                           meta_argument, nullptr, nullptr);
  }

  // Takes pointers to the images instead of the images. The count is passed on as it stands, even
  // when it is negative, while four pointers are filled in whatever it says.
  int low_light() {
    LowLightInputList pointers = {list.count, {}};
    for (int i = 0; i < 4; ++i) pointers.images[i] = i == missing_frame ? nullptr : &list.images[i];
    return QVR_LLHDR_Process(handle, list_argument ? &pointers : nullptr, nullptr, output_argument,
                             nullptr, nullptr, nullptr, meta_argument, nullptr, nullptr);
  }

  // The level of the frame that the output holds, luma and chroma alike.
  double delivered() const {
    // Runs on each call, so a write outside the picture fails the test whichever frame is
    // expected.
    EXPECT_TRUE(canvas.padding_is_untouched());
    EXPECT_EQ(cv::mean(canvas.pixels().y)[0], cv::mean(canvas.pixels().uv)[1]);
    return cv::mean(canvas.pixels().y)[0];
  }

  // Members are initialised in the order of declaration: frames and meta are made from burst,
  // output from canvas, and the arguments below point at their neighbours. Keep that order. A
  // copied Call would still point into the one it was copied from.
  tools::Burst burst = {{flat_frame(kFirst), flat_frame(kSecond), flat_frame(kThird)},
                        {-12, 0, 12}};
  std::vector<PaddedFrame> frames{burst.frames.begin(), burst.frames.end()};
  PaddedFrame canvas{kSize};
  HostImageList list = {3, {}};
  HostImage output = canvas.host_image();
  HDRMetaData meta = burst.metadata();
  AEInfo exposure = {};

  // The Call's own address serves as a handle that is not null.
  void* handle = this;
  int missing_frame = -1;  // of the low-light entry's list
  HostImageList* list_argument = &list;
  HostImage* output_argument = &output;
  HDRMetaData* meta_argument = &meta;
};

// The spoilers capture nothing, so they convert to plain function pointers and the table below can
// be constexpr.
struct Spoiler {
  const char* name;
  void (*spoil)(Call&);
};

// Each entry spoils a sound request in one respect. The pitch of 64 against a width of 128 goes
// into both planes, so that this case is not also one of unequal pitches. The small output is
// tried with one frame too, because a single frame is otherwise delivered along with its refusal.
constexpr Spoiler kUnusable[] = {
    {"no list", [](Call& c) { c.list_argument = nullptr; }},
    {"no output", [](Call& c) { c.output_argument = nullptr; }},
    {"no metadata", [](Call& c) { c.meta_argument = nullptr; }},
    {"no frames", [](Call& c) { c.list.count = 0; }},
    {"negative count", [](Call& c) { c.list.count = -1; }},
    {"no width", [](Call& c) { c.list.images[0].width = 0; }},
    {"negative height", [](Call& c) { c.list.images[2].height = -96; }},
    {"pitch below width",
     [](Call& c) { c.list.images[1].pitches[0] = c.list.images[1].pitches[1] = 64; }},
    {"two pitches", [](Call& c) { c.list.images[0].pitches[1] = 128; }},
    {"two sizes", [](Call& c) { c.list.images[2].height = 48; }},
    {"small output", [](Call& c) { c.output.height = 48; }},
    {"one frame, small output", [](Call& c) { c.list.count = 1, c.output.height = 48; }},
    {"no output plane", [](Call& c) { c.output.planes[1] = nullptr; }},
};

TEST(Request, AnUnusableOneIsRefusedAndNothingIsWritten) {
  for (const auto& [name, spoil] : kUnusable) {
    SCOPED_TRACE(name);
    Call normal, low_light;
    // Three frames are too few for the low-light entry, so it starts from four and the spoiler is
    // the only cause of the refusal. This has to come before spoil(), which may set the count
    // itself.
    low_light.list.count = 4;
    spoil(normal);
    spoil(low_light);
    EXPECT_EQ(normal.process(), -1);
    EXPECT_EQ(low_light.low_light(), -1);
    EXPECT_EQ(normal.delivered(), Call::kNone);
    EXPECT_EQ(low_light.delivered(), Call::kNone);
  }
}

TEST(Request, EachOtherRefusalHasItsResultAndItsFrame) {
  // A refusal may still deliver the first frame: it does for a wrong number of frames or a missing
  // input plane, but not for zoom 0 or a missing handle.
  const struct {
    Spoiler spoiler;
    int result;
    int delivered;
  } cases[] = {
      {{"zoom 0", [](Call& c) { c.meta.zoom = 0; }}, -2, Call::kNone},
      {{"no handle", [](Call& c) { c.handle = nullptr; }}, 2, Call::kNone},
      {{"one frame", [](Call& c) { c.list.count = 1; }}, -1, Call::kFirst},
      {{"25 frames", [](Call& c) { c.list.count = 25; }}, -1, Call::kFirst},
      {{"no input plane", [](Call& c) { c.list.images[1].planes[1] = nullptr; }}, -1, Call::kFirst},
  };
  for (const auto& [spoiler, result, delivered] : cases) {
    SCOPED_TRACE(spoiler.name);
    Call call;
    spoiler.spoil(call);
    EXPECT_EQ(call.process(), result);
    EXPECT_EQ(call.delivered(), delivered);
  }

  // The low-light entry delivers the first frame in all of these. The last case leaves the image
  // sound and passes a null pointer in its place.
  const Spoiler low_light_cases[] = {
      {"three frames", [](Call& c) { c.list.count = 3; }},
      {"no input plane", [](Call& c) { c.list.images[1].planes[1] = nullptr; }},
      {"no second frame", [](Call& c) { c.missing_frame = 1; }},
  };
  for (const auto& [name, spoil] : low_light_cases) {
    SCOPED_TRACE(name);
    Call call;
    call.list.count = 4;
    spoil(call);
    EXPECT_EQ(call.low_light(), -1);
    EXPECT_EQ(call.delivered(), Call::kFirst);
  }
}

TEST(Request, PreProcessTakesUpToTwentySoundFrames) {
  Call call;
  // Naming the type of the first pair is enough for the list's type to be deduced. The counts lie
  // on both sides of each limit.
  for (const auto& [count, result] : {std::pair{3, 0}, {20, 0}, {21, -1}, {0, -1}}) {
    call.list.count = count;
    EXPECT_EQ(QVR_HDR_PreProcess(nullptr, &call.list, nullptr, 0), result) << count;
  }
  // The loop ends with a count of 0, which would be refused by itself and hide the effect of the
  // missing plane.
  call.list.count = 3;
  call.list.images[1].planes[0] = nullptr;
  EXPECT_EQ(QVR_HDR_PreProcess(nullptr, &call.list, nullptr, 0), -1);
  EXPECT_EQ(QVR_HDR_PreProcess(nullptr, nullptr, nullptr, 0), -1);
}

TEST(Request, TheDisableSwitchesSkipTheCapture) {
  const test::ScopedProperty normal("persist.vendor.camera.qoaihdrDisC2", "1");
  const test::ScopedProperty low_light("persist.camera.qoaihdrDisC2", "1");
  Call call;
  // Three frames would get -1 here without the switch, so 0 shows that the switch is obeyed ahead
  // of that check. This call comes first because both share a canvas, and process() fills it.
  EXPECT_EQ(call.low_light(), 0);
  EXPECT_EQ(call.delivered(), Call::kNone);
  EXPECT_EQ(call.process(), 0);
  EXPECT_EQ(call.delivered(), Call::kFirst);
}

TEST(Request, EveryBurstReportsFromTheFirstSlot) {
  Call two_frames;
  two_frames.burst.evs = {-6, 0};
  two_frames.burst.report_exposures();
  // Zoom 0 has the request refused, and even then the next burst must start again at slot 0.
  // Otherwise its values would follow the two reported above.
  two_frames.meta.zoom = 0;
  two_frames.process();

  Call().burst.report_exposures();
  const std::array filed = filed_exposure_reports().ev;
  EXPECT_THAT(std::span(filed).first(3), testing::ElementsAre(-12, 0, 12));
}

TEST(Request, TheDspVariantGetsRearCapturesThatAskForIt) {
  const test::ScopedDeviceRoot device;
  std::filesystem::copy_file(DSP_STAND_IN,
                             device.path("/vendor/lib64/libzur_urir_udozazo_zuvuz_cdsp.so"));
  Call call;
  call.burst.faces = {{8, 8, 72, 72}, {0, 8, 72, 72}};  // the second touches the edge
  call.meta = call.burst.metadata();
  call.meta.fd[0] = 5;
  call.burst.report_exposures();

  QVR_HDR_Init(call.handle, 0, 0);
  QVR_HDR_Init(call.handle, 0, 0);
  EXPECT_EQ(call.process(), 77);
  // One initialisation, three frames, the third EV, and 81 marked mask cells. 81 is 9 by 9, which
  // fits a face of 72 pixels at 8 to a cell. The face at the edge would have added a column, so it
  // is left out.
  EXPECT_THAT(std::span(call.output.planes[0], 4), testing::ElementsAre(1, 3, 12, 81));
  EXPECT_STREQ(call.exposure.debug.implement_branch, "DSP");
  // The first face ends at 8 + 72 = 80, which is 10 in units of 8 pixels.
  EXPECT_EQ(call.meta.faces[0].right, 10);

  QVR_HDR_Uninit(call.handle);
  call.list.count = 1;
  EXPECT_EQ(call.process(), -1);
}

TEST(Request, DumpsHoldThePackedFramesAndTheMetadata) {
  const test::ScopedDeviceRoot device;
  const test::ScopedProperty dump("persist.vendor.camera.qoaihdrDump", "1");
  Call call;
  call.list.count = 12;  // more frames than have an EV
  // The text must show this number as given and yet end its list of faces at face20.
  call.meta.nface = 1'000'000;
  call.burst.report_exposures();
  call.process();

  int frames = 0;
  std::ostringstream text;
  for (const auto& file :
       std::filesystem::directory_iterator(device.path("/data/vendor/camera/"))) {
    if (file.path().extension() == ".txt") text << std::ifstream(file.path()).rdbuf();
    // A packed frame takes 128 * 96 * 3 / 2 = 18432 bytes, so a file with row padding would not be
    // counted. cmp_equal compares the unsigned file size with the signed area by value.
    frames +=
        file.path().extension() == ".yuv" && std::cmp_equal(file.file_size(), kSize.area() * 3 / 2);
  }
  EXPECT_EQ(frames, 12);
  EXPECT_THAT(text.str(), testing::StartsWith("ev: -12 linearGain:1.000000 expTime:2500000 "));
  EXPECT_THAT(text.str(), HasSubstr("cropSize: 0 0 128 96 \nev0_preprocess: 0\nnface: 1000000\n"));
  EXPECT_THAT(text.str(), testing::EndsWith("face20: left:0right:0top:0bottom:0\n"));
}

}  // namespace
}  // namespace qohdr
