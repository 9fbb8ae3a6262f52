// The utilities that work on the device's files and properties.
#include <gmock/gmock.h>

#include <fstream>
#include <opencv2/imgcodecs.hpp>

#include "depurple/utils/image_files.h"
#include "depurple/utils/paths.h"
#include "depurple/utils/properties.h"
#include "depurple/utils/stage_timer.h"
#include "support/scope_exit.h"
#include "tests/support/settings.h"

namespace QoDeBlur {
namespace {

using qohdr::test::ScopedProperty;

class OnDevice : public testing::Test {
 protected:
  std::string contents(const std::string& path) const {
    std::ifstream file(device_.path(path));
    return {std::istreambuf_iterator(file), {}};
  }

  const qohdr::test::ScopedDeviceRoot device_;
};

TEST_F(OnDevice, DumpsKeepOrDropThePaddingAndTakeLongNames) {
  const auto* frame = reinterpret_cast<const uint8_t*>("ab..cd..uv..");
  const std::string name(200, 'n');
  device_.path("/sdcard/deblur_dump/");
  // Both planes have rows of four bytes of which two are picture, so the packed dump keeps ab and
  // cd of the luma and uv of the chroma. The last argument, 7, ends the file's name.
  dumpFile(name, {{frame, 4}, {frame + 8, 4}}, {2, 2}, true, 0, 7);
  EXPECT_EQ(contents("/sdcard/deblur_dump/deblur_" + name + "_7.yuv"), "abcduv");
  dumpYuv(name, {frame, 4}, {2, 2});
  EXPECT_EQ(contents("/sdcard/deblur_" + name + ".yuv"), "ab..cd..uv..");
  saveRaw(device_.path("/raw"), frame, {1, 2});
  EXPECT_EQ(contents("/raw"), "ab..cd");
}

TEST_F(OnDevice, DumpsStayInTheirFolders) {
  const auto* frame = reinterpret_cast<const uint8_t*>("ab..cd..uv..");
  // A folder of each dump's prefix lets a name walk back out of it.
  device_.path("/sdcard/deblur_x/");
  device_.path("/sdcard/deblur_dump/deblur_x/");
  // After the prefix, the first name leads dumpFile from deblur_dump/deblur_x up twice, to
  // /sdcard/escaped. The last one would stay below its folder, yet a name with a slash must leave
  // no file either.
  for (const char* name : {"x/../../escaped", "x/../../../escaped", "x/sub"}) {
    dumpFile(name, {{frame, 4}, {frame + 8, 4}}, {2, 2}, true, 0, 7);
    dumpYuv(name, {frame, 4}, {2, 2});
  }
  const std::filesystem::path root = device_.path("/sdcard").parent_path();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    EXPECT_FALSE(entry.is_regular_file()) << entry.path();
  }
}

TEST_F(OnDevice, FloatsAndBitmapsReadBack) {
  const float written[] = {1, -2.5, 3};
  // The nines mark what no read has touched. The first read finds no file; the second asks for six
  // floats and finds three, so the last three nines must survive both.
  std::vector<float> read(6, 9);
  readRaw(device_.path("/floats"), read.data(), {2, 1});
  dumpRaw(device_.path("/floats"), written, {1, 1});
  readRaw(device_.path("/floats"), read.data(), {2, 1});
  EXPECT_THAT(read, testing::ElementsAre(1, -2.5, 3, 9, 9, 9));

  cv::Mat picture(3, 5, CV_8UC3), upside_down;
  cv::randu(picture, cv::Scalar::all(0), cv::Scalar::all(256));
  const std::string path = device_.path("/picture.bmp");
  saveRgbToBmp(path, picture.data, picture.size());
  // A BMP has 54 bytes of headers here, and its rows are padded to a multiple of four: five pixels
  // take 15 bytes, stored as 16.
  EXPECT_EQ(getFileSize(path), 54 + 3 * 16);
  // The rows are written as they lie in memory, while a BMP with a positive height starts at the
  // bottom row, so the reader sees the picture upside down.
  cv::flip(picture, upside_down, 0);
  EXPECT_EQ(cv::norm(cv::imread(path), upside_down), 0);
}

TEST_F(OnDevice, TheFirstWritableFolderIsChosen) {
  namespace fs = std::filesystem;
  const std::string root = device_.path("/x").parent_path();
  EXPECT_EQ(canWriteScenePath(), root + "/data/vendor/camera");
  EXPECT_EQ(getKernelRepoPath(), root + "/data/vendor/camera/DeblurGpuKernelRepo.pb");
  EXPECT_EQ(getFileSize(root + "/data/vendor/camera/deblur_scene.bin"), 0);
  EXPECT_EQ(getFileSize(root + "/data/vendor/camera/qodeblur.bin"), -1);

  device_.path("/data/misc/camera/");
  EXPECT_THAT(getLogFilePath().substr(root.size()),
              testing::MatchesRegex("/data/misc/camera/deblur_2f6a9c4_([0-9]{2}-){4}[0-9]{2}.log"));

  // The working directory belongs to the whole process. Leaving the test restores it before the
  // fixture's device root is destroyed.
  const qohdr::ScopeExit go_back([before = fs::current_path()] { fs::current_path(before); });
  fs::current_path(device_.path("/data/current/"));
  fs::remove_all(root + "/data/misc");
  fs::remove_all(root + "/data/vendor");
  EXPECT_EQ(canWritePath(), fs::current_path());
  fs::remove_all(root + "/data");
  EXPECT_EQ(canWritePath(), root + "/sdcard");
  EXPECT_EQ(getKernelRepoPath(), root + "/sdcard/DeblurGpuKernelRepo.pb");
}

TEST(Properties, AreReadAnewAndFallBackOnlyWhenUnset) {
  const auto read = [] {
    return std::tuple(getDisableDeblur(), getDocPatchWidth(), getDocTnGpu(3), getWoodMergeFactor(),
                      getFaceThreshold());
  };
  EXPECT_EQ(read(), std::tuple(0, -1, 3, 204, 1.f));
  // Numbers are read as far as they go: a leading blank is skipped, 512px gives 512, and none
  // gives 0 instead of the fallback 3, which is for an unset property.
  const ScopedProperty settings[] = {{"persist.vendor.camera.qoaideblur.disable_deblur", " -2"},
                                     {"persist.vendor.camera.qoaideblur.doc.patch_width", "512px"},
                                     {"persist.vendor.camera.qoaideblur.doc.tn_gpu", "none"},
                                     {"persist.vendor.camera.qoaideblur.wood.w0", "180"},
                                     {"persist.vendor.camera.qoaideblur.face_threshold", "0.75"}};
  EXPECT_EQ(read(), std::tuple(-2, 512, 0, 180, 0.75f));
}

TEST(StageTimer, ReportsOnce) {
  std::ostringstream out;
  {
    StageTimer timer("blend", out);
    timer.notes() << 3 << " patches";
    // After this, neither the later note nor the timer's destructor may add to the line; the
    // pattern must match the whole output.
    timer.stop();
    timer.notes() << " too late";
  }
  EXPECT_THAT(out.str(), testing::MatchesRegex("blend [0-9.e-]+ms; 3 patches"));
}

}  // namespace
}  // namespace QoDeBlur
