// The driver and the branches on a device without OpenCL.
#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <sstream>

#include "tests/interface/dumps.h"
#include "tests/support/settings.h"
#include "tools/burst.h"
#include "tools/camera_service.h"

namespace qohdr {
namespace {

// Runs whole captures with the OpenCL driver folder pointed at a path under a scoped device root,
// and checks what still works: the choice of branch, the unfused frame delivered, the dumps, the
// tuning file and the stamp. Tests build a burst with burst_of, pass it to take_photograph, and
// read the returned photograph or the files under the device root. The tuning values outlive a
// capture and last until finalizeHDR.
class NoOpencl : public testing::Test {
 protected:
  static tools::Burst burst_of(const std::vector<int>& evs) {
    return {render_burst(test::Scene({160, 122}), test::plan_burst(evs)), evs};
  }

  const test::ScopedDeviceRoot device_;
  // Must stay below device_: members are initialised in declaration order, and this path is made
  // from it.
  const test::ScopedEnvironment no_drivers_{"OCL_ICD_VENDORS", device_.path("/no/drivers/")};
};

TEST_F(NoOpencl, EveryBranchDeliversAWellExposedFrameOrReportsAWrongCount) {
  const struct {
    const char* branch;
    HdrType type;
    uint8_t camera;
    // Outranks the camera: a normal capture by camera 0 takes IS with an empty product, but I2
    // with "tqr".
    const char* product;
    std::vector<int> evs;
    int result;
    // Index into evs as listed, not sorted by exposure. It points at EV 0 in each row but the
    // last, which expects frame 0, at EV -12.
    size_t delivered;
  } cases[] = {
      {"I", QOAI_HDR_NORMAL, 10, "", {0, 12, -12}, 0, 0},
      {"I", QOAI_HDR_NORMAL, 10, "", {-24, -12, 0}, 0, 2},
      {"IS", QOAI_HDR_NORMAL, 0, "", {0, -24, -12}, 0, 0},
      {"I2", QOAI_HDR_NORMAL, 10, "tqr", {12, -12, 0}, 0, 2},
      {"IL", QOAI_HDR_LOWLIGHT, 10, "", {-12, 0, 12}, 0, 1},
      {"IL2", QOAI_HDR_LOWLIGHT, 10, "", {-12, 0, 1, 1}, 0, 1},
      {"IF", QOAI_HDR_FLASH, 10, "", {0, -24, -12}, 0, 0},
      {"IB", QOAI_HDR_BOKEH, 10, "", {0, -12}, 0, 0},
      {"I", QOAI_HDR_NORMAL, 10, "", {-12, 0}, -1, 1},
      {"IS", QOAI_HDR_NORMAL, 0, "", {-12, -6, 0, 6}, -1, 2},
      {"I2", QOAI_HDR_NORMAL, 0, "tqr", {-12, 0}, -1, 1},
      {"IL", QOAI_HDR_LOWLIGHT, 10, "", {0}, -1, 0},
      {"IF", QOAI_HDR_FLASH, 10, "", {-12, 0}, -1, 1},
      {"IB", QOAI_HDR_SR, 10, "", {-12, -6, 0, 6}, -1, 0},
  };
  for (const auto& c : cases) {
    // The row's index; the loop must bind by reference, since a copy would lie outside the array.
    SCOPED_TRACE(&c - cases);
    const test::ScopedProperty product("ro.build.product", c.product);
    tools::Burst burst = burst_of(c.evs);
    burst.type = c.type;
    burst.camera = c.camera;
    const tools::Photograph photograph = take_photograph(burst, tools::Entry::kDriver);
    EXPECT_EQ(photograph.result, c.result);
    EXPECT_EQ(photograph.branch(), c.branch);
    EXPECT_EQ(photograph.fusion(), "");
    EXPECT_EQ(test::psnr(photograph.frame.y, burst.frames[c.delivered].y), 100);
    EXPECT_EQ(test::psnr(photograph.frame.uv, burst.frames[c.delivered].uv), 100);
    EXPECT_TRUE(photograph.padding_is_untouched);
  }
}

TEST_F(NoOpencl, AFlashCaptureStillDumpsItsFramesDarkestFirst) {
  const test::ScopedDumps dumps(device_, "INPUT: on");
  tools::Burst burst = burst_of({0, -24, -12});
  burst.type = QOAI_HDR_FLASH;
  EXPECT_EQ(take_photograph(burst, tools::Entry::kDriver).result, 0);

  std::vector<double> brightness;
  for (const char* name : {"input_0.jpg", "input_1.jpg", "input_2.jpg"}) {
    // An unreadable file gives an empty image; the size check stops it from counting as a very
    // dark frame.
    const cv::Mat input = cv::imread(dumps.path(name), cv::IMREAD_GRAYSCALE);
    ASSERT_EQ(input.size(), burst.frames[0].y.size()) << name;
    brightness.push_back(cv::mean(input)[0]);
  }
  // The burst was given as 0, -24, -12, so rising means show that the dumps were reordered to -24,
  // -12, 0.
  EXPECT_TRUE(std::ranges::is_sorted(brightness)) << testing::PrintToString(brightness);
}

TEST_F(NoOpencl, TheTuningFileIsReadOnceItIsSoundAndAgainAfterFinalize) {
  const auto capture_with = [&](const char* yaml) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // capture starts.
    std::ofstream(device_.path("/vendor/etc/camera/qoai_hdr_config.yaml")) << yaml;
    EXPECT_EQ(take_photograph(burst_of({-12, 0, 12})).result, 0);
    return tuning_config()["n"].value_or(0);
  };
  // Drops any configuration that an earlier test in the same process left loaded.
  finalizeHDR();
  EXPECT_EQ(capture_with("n: [1\n\t- :"), 0);
  EXPECT_EQ(capture_with("n: 2"), 2);
  // Still 2: the sound file read before is kept, and the new text is ignored until finalizeHDR.
  EXPECT_EQ(capture_with("n: 3"), 2);
  finalizeHDR();
  EXPECT_EQ(capture_with(""), 0);
}

TEST_F(NoOpencl, PropertiesAskForTheStampAndTheDriversMetadata) {
  const test::ScopedProperty stamp("persist.camera.capture.qohdr.stamp", "2");
  const test::ScopedProperty dump("persist.vendor.camera.qoaihdrDump", "-1");
  const tools::Photograph photograph =
      take_photograph(burst_of({-12, 0, 12}), tools::Entry::kDriver);
  // Without fusion the frame would equal an input, so a difference shows the stamp.
  EXPECT_FALSE(photograph.is_an_input_frame);
  EXPECT_TRUE(photograph.padding_is_untouched);

  std::ostringstream text;
  // Takes the first entry listed, whatever its name.
  text << std::ifstream(
              std::filesystem::directory_iterator(device_.path("/data/vendor/camera/"))->path())
              .rdbuf();
  EXPECT_THAT(text.str(),
              testing::HasSubstr("camera_id: 10 REAR_CAMERA1\nhdr_type: 0 QOAI_HDR_NORMAL\n"
                                 "zoom: 1.000000\nrotate: 0\nluxIndex: 200.000000\n"
                                 "Implement Branch: I\nnormalize Branch: \nwidth: 160\n"
                                 "height: 122\ndeghost is_discard_frame: 0\n"));
}

}  // namespace
}  // namespace qohdr
