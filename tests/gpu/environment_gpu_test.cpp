/*
 * Exercises the OpenCL runtime beneath the image operations: kernel build output, the buffer pool,
 * captures that start, end or follow an error, use from several threads, and transfers between
 * cv::Mat and device images. The tests drive one shared OpenclResource: start_capture() sizes its
 * pool, release() ends the capture but leaves the pool, and shut_down() empties it. The pool's
 * state is read from its printed report, so the expected strings follow that format: class size in
 * bytes, then buffers in use out of the total.
 */
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <set>
#include <thread>

#include "gpu/image2d.h"
#include "gpu/launch.h"
#include "gpu/ops/convert.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

using Environment = GpuTest;

bool start_capture(int width, int height) {
  HDRMetaData meta = {};
  meta.config.camera_id = 10;
  return OpenclResource::instance().initialize(width, height, &meta);
}

std::string pool_snapshot() {
  ::testing::internal::CaptureStdout();
  OpenclResource::instance().print_gpu_mem_pool("test");
  return ::testing::internal::GetCapturedStdout();
}

// Whatever the compiler says, it also counts on the host's standard error. The portable form of the
// kernels is checked when the tests run with it.
TEST_F(Environment, TheProgramCompilesWithoutAWord) {
  EXPECT_EQ(OpenclResource::instance().build_log(), "");
}

TEST_F(Environment, PoolServesARequestFromThreeClassesAndThenAllocates) {
  ASSERT_TRUE(start_capture(4000, 3000));
  std::vector<ClImage> images;
  std::set<cl_mem> buffers;
  // A request for 1000 bytes passes over the 256 class, takes 32 + 10 + 10 buffers from the three
  // classes that may serve it, and leaves the 375000 class alone; the last 3 images get buffers
  // from outside the pool.
  for (int i = 0; i < 32 + 10 + 10 + 3; ++i) {
    buffers.insert(images.emplace_back(1000, 1, CV_8UC1).buffer);
  }
  EXPECT_EQ(buffers.size(), images.size());
  const std::string busy = pool_snapshot();
  for (const char* line : {" 256: 0/5", " 5859: 32/32", " 93750: 10/10", " 375000: 0/8"}) {
    EXPECT_NE(busy.find(line), std::string::npos) << line << busy;
  }
  images.clear();
  EXPECT_NE(pool_snapshot().find(" 5859: 0/32"), std::string::npos);
}

TEST_F(Environment, TinyCapturesAndImagesThatOutliveTheirCaptureAreHarmless) {
  ASSERT_TRUE(start_capture(16, 16));
  ClImage survivor(8, 8, CV_8UC1);
  OpenclResource::instance().release();
  OpenclResource::instance().release();
  EXPECT_THROW(ClImage(8, 8, CV_8UC1), cv::Exception);
  EXPECT_THROW(ocl_convert(survivor, survivor), cv::Exception);

  ASSERT_TRUE(start_capture(16, 16));
  // An image from the earlier capture is let go while the new one runs; its 8 x 8 = 64 bytes must
  // not upset the new pool's count for that class.
  survivor.release();
  EXPECT_NE(pool_snapshot().find(" 64: 0/25"), std::string::npos);
}

TEST_F(Environment, ThePoolStaysForTheNextCaptureOfItsSizeAndGoesAtShutDown) {
  ASSERT_TRUE(start_capture(4000, 3000));
  OpenclResource::instance().release();
  EXPECT_NE(pool_snapshot().find(" 12000000: 0/6"), std::string::npos);

  ASSERT_TRUE(start_capture(2000, 1500));
  const std::string other_size = pool_snapshot();
  EXPECT_EQ(other_size.find(" 12000000:"), std::string::npos) << other_size;
  EXPECT_NE(other_size.find(" 3000000: 0/6"), std::string::npos) << other_size;

  OpenclResource::instance().shut_down();
  EXPECT_EQ(pool_snapshot().find(": 0/"), std::string::npos);
}

TEST_F(Environment, TheCaptureAfterAnOpenClErrorStartsClean) {
  const cv::Mat values = noise({13, 5}, CV_8UC1);
  EXPECT_THROW(launch("kernel_that_is_missing", tasks(1)), cv::Exception);
  ASSERT_TRUE(start_capture(640, 480));
  EXPECT_TRUE(matches(ocl_converted(ClImage(values), kHalf), values));
}

TEST_F(Environment, LaunchRefusesMappedAndEmptyImages) {
  ClImage image(9, 3, CV_8UC1);
  {
    // The view unmaps at the end of this block; only then may a kernel use the image again, in
    // place too.
    const MappedMat view(image);
    EXPECT_THROW(ocl_convert(image, image), cv::Exception);
  }
  EXPECT_NO_THROW(ocl_convert(image, image));
  EXPECT_THROW(launch("kernel_convert", tasks(1), ClImage()), cv::Exception);
}

TEST_F(Environment, ThreadsMayLaunchOneKernelAtOnce) {
  std::vector<std::jthread> threads;
  for (int seed = 1; seed <= 4; ++seed) {
    // seed is copied because the loop goes on while the thread runs, and it sets the width too, so
    // arguments mixed up between threads would show. The jthreads join when the vector goes out of
    // scope, before the fixture is torn down.
    threads.emplace_back([seed] {
      const cv::Mat values = noise({20 + seed, 7}, CV_8UC1, seed);
      for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(matches(ocl_converted(ClImage(values), CV_16S), values));
      }
    });
  }
}

TEST_F(Environment, ImagesTravelBetweenViewsWithPaddedRows) {
  const cv::Rect window(3, 2, 21, 9);
  for (int type : {CV_8UC1, CV_8UC2, CV_16SC1, CV_32FC4}) {
    const cv::Mat source = noise({30, 15}, type)(window);
    cv::Mat expected = cv::Mat::zeros(15, 30, type);
    source.copyTo(expected(window));

    cv::Mat canvas = cv::Mat::zeros(15, 30, type), view = canvas(window);
    ClImage(source).clone().download(view);
    EXPECT_TRUE(matches(canvas, expected)) << type;

    Image2d image;
    image.create_copy_mat(source);
    EXPECT_TRUE(matches(image.use_as_mat(), source)) << type;
    image.unmap();
    // Assigning a scalar fills the canvas's own memory, so view still points into it.
    canvas = cv::Scalar::all(0);
    image.copy_data_to_mat(view);
    EXPECT_TRUE(matches(canvas, expected)) << type;
  }
}

TEST_F(Environment, TransfersRefuseAnotherSizeOrType) {
  ClImage image(8, 4, CV_8UC1);
  // cv::Mat takes rows first: one column short, then the right size with the wrong depth.
  for (cv::Mat other : {cv::Mat(4, 7, CV_8UC1), cv::Mat(4, 8, CV_16SC1)}) {
    EXPECT_THROW(image.upload(other), cv::Exception);
    EXPECT_THROW(image.download(other), cv::Exception);
    EXPECT_THROW(image.copy_cli(ClImage(other)), cv::Exception);
  }
  EXPECT_THROW(ClImage(8, 4, CV_64FC1), cv::Exception);
  // 65536 x 65536 is 2^32 bytes, which wraps to 0 in 32 bits.
  EXPECT_THROW(ClImage(1 << 16, 1 << 16, CV_8UC1), cv::Exception);
  EXPECT_THROW(Image2d().create(8, 4, kHalf), cv::Exception);
}

TEST_F(Environment, FillsAndMappedWritesReachKernels) {
  ClImage image = poisoned({11, 3}, CV_8UC1);
  image.set_to_128();
  // The temporary unmaps at the end of the statement, before the kernel below reads the image.
  MappedMat(image).at<uchar>(2, 10) = 7;
  cv::Mat1b expected(3, 11, 128);
  expected(2, 10) = 7;
  EXPECT_TRUE(matches(ocl_converted(image, CV_32F), expected));
}

TEST_F(Environment, AHalfFloatCopyIsDumpedByValue) {
  const cv::Mat values = noise({19, 6}, CV_8UC1, 1, 0, 100);
  ClImage image;
  image.create_16f_copy_mat(values);
  const std::string path = ::testing::TempDir() + "half_dump.png";
  image.dump_to_file(path, 2, 10);
  EXPECT_TRUE(matches(cv::imread(path, cv::IMREAD_UNCHANGED), values * 2 + 10));
  std::filesystem::remove(path);
  EXPECT_NO_THROW(image.dump_to_file(::testing::TempDir() + "half_dump.unknown"));
}

}  // namespace
}  // namespace qohdr::test
