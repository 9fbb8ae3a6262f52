// What a camera service may do to the library that it should not, and what it gets back: never a
// stalled or ended process, and always a photograph.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <opencv2/imgproc.hpp>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "support/exposure_reports.h"
#include "support/tuning.h"
#include "tests/interface/dumps.h"
#include "tests/interface/modes.h"
#include "tests/interface/photograph.h"
#include "tests/support/settings.h"
#include "tools/padded_frame.h"

namespace qohdr::test {
namespace {

using HostFaults = WholeCapture;

bool reports_are(const std::vector<int>& evs) {
  const ExposureReports filed = filed_exposure_reports();
  return std::ranges::equal(std::span(filed.ev).first(evs.size()), evs);
}

// Once the frames of the first burst are aligned, another thread reports the second burst and then
// waits for its turn. Each capture works from its own reports all the same.
TEST_F(HostFaults, ACaptureWorksFromTheReportsFiledBeforeItBegan) {
  const tools::Burst first = shoot(scene_, {-12, 0, 12});
  const tools::Burst second = shoot(scene_, {0, -12, 12});
  const cv::Mat first_alone = take_photograph(first, tools::Entry::kDriver).frame.y;
  const cv::Mat second_alone = take_photograph(second).frame.y;

  tools::Burst interrupted = first;
  std::thread other;
  tools::Photograph second_photograph;
  interrupted.host_function = [&] {
    other = std::thread([&] { second_photograph = take_photograph(second); });
    while (!reports_are(second.evs)) std::this_thread::yield();
  };
  const tools::Photograph first_photograph = take_photograph(interrupted, tools::Entry::kDriver);
  other.join();

  EXPECT_EQ(psnr(first_photograph.frame.y, first_alone), 100);
  EXPECT_EQ(psnr(second_photograph.frame.y, second_alone), 100);
}

// A pipe in place of a file, and a watch on it: whoever waits to read it is let go at once, and
// the watch tells that somebody opened it, however briefly.
class WatchedPipe {
 public:
  explicit WatchedPipe(const std::filesystem::path& path)
      : path_(path), opens_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_EQ(mkfifo(path.c_str(), S_IRUSR | S_IWUSR), 0) << path;
    EXPECT_GE(inotify_add_watch(opens_, path.c_str(), IN_OPEN), 0) << path;
    watch_ = std::thread([this] {
      while (!done_) {
        if (const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) {
          opened_ = true;
          close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  WatchedPipe(const WatchedPipe&) = delete;
  ~WatchedPipe() {
    done_ = true;
    watch_.join();
    close(opens_);
  }

  // The watch's own tries to open the pipe succeed only while somebody holds it open to read.
  bool was_opened() const {
    alignas(inotify_event) char events[4096];
    return opened_ || read(opens_, events, sizeof events) > 0;
  }

 private:
  std::filesystem::path path_;
  const int opens_;
  std::atomic<bool> done_ = false;
  std::atomic<bool> opened_ = false;
  std::thread watch_;
};

TEST_F(HostFaults, APipeInPlaceOfAFileIsNeverWaitedFor) {
  const ScopedDeviceRoot device;
  {
    const WatchedPipe tuning(device.path("/vendor/etc/camera/qoai_hdr_config.yaml"));
    finalizeHDR();
    expect_fused(take_photograph(shoot(scene_, {-12, 0, 12})), "I", "N");
    EXPECT_FALSE(tuning.was_opened());
  }
  const WatchedPipe dsp_variant(device.path("/vendor/lib64/libzur_urir_udozazo_zuvuz_cdsp.so"));
  int handle = 0;
  QVR_HDR_Init(&handle, 0, 0);
  QVR_HDR_Uninit(&handle);
  EXPECT_FALSE(dsp_variant.was_opened());
}

// What the entries answered when the host called them from its callbacks.
std::vector<int64_t> answers_from_callback;

void call_every_entry() {
  std::vector<int64_t>& answers = answers_from_callback;
  int handle = 0;
  answers.push_back(QVR_HDR_Init(&handle, 0, 0));
  answers.push_back(QVR_HDR_PreProcess(&handle, nullptr, nullptr, 0));
  answers.push_back(
      QVR_HDR_Process(&handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  answers.push_back(QVR_HDR_Uninit(&handle));
  answers.push_back(QVR_LLHDR_Process(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr));
  answers.push_back(nightProcess(nullptr, 0, nullptr, 0, 0, nullptr, {}, nullptr, nullptr, {}));
  answers.push_back(nightProcess_eyeinfo(nullptr, 0, nullptr, 0, 0, nullptr, {}, nullptr, nullptr,
                                         nullptr, nullptr, {}));
  answers.push_back(dohdr({}, 0, 0, nullptr));
  answers.push_back(finalizeHDR());
}

// A callback runs inside the capture that calls it, so an entry that waited for the capture from
// there would wait for ever.
TEST_F(HostFaults, ACallFromTheHostsCallbacksIsRefusedAtOnce) {
  tools::Burst burst = shoot(scene_, {-12, 0, 12});
  burst.flush_callback = [](long, long, void*) -> long {
    call_every_entry();
    return 0;
  };
  testing::internal::CaptureStdout();
  expect_fused(take_photograph(burst), "I", "N");
  burst.flush_callback = nullptr;
  burst.host_function = call_every_entry;
  expect_fused(take_photograph(burst, tools::Entry::kDriver), "I", "N");
  const std::string log = testing::internal::GetCapturedStdout();

  EXPECT_GE(answers_from_callback.size(), 18u);
  EXPECT_THAT(answers_from_callback, testing::Each(-1));
  // The error line names the entry that was refused.
  for (const char* entry :
       {"QVR_HDR_Init", "QVR_HDR_PreProcess", "QVR_HDR_Process", "QVR_HDR_Uninit",
        "QVR_LLHDR_Process", "nightProcess", "nightProcess_eyeinfo", "dohdr", "finalizeHDR"})
    EXPECT_THAT(log, testing::HasSubstr(std::string("qohdr, ") + entry + " refused")) << entry;
}

// What the process has mapped, in bytes, and how many threads it runs.
size_t mapped_bytes() {
  size_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  return pages * sysconf(_SC_PAGESIZE);
}
int thread_count() {
  return static_cast<int>(
      std::distance(std::filesystem::directory_iterator("/proc/self/task"), {}));
}

tools::Burst small_burst() {
  const std::vector<int> evs = {-12, 0, 12};
  return {render_burst(Scene(), plan_burst(evs)), evs};
}

// How short of memory or threads a process is when a capture begins.
struct Shortage {
  size_t spare_bytes = RLIM_INFINITY;  // of address space, beside what is mapped
  int spare_threads = -1;              // beside those running; -1 for no limit
  bool after_small_capture = false;    // the driver has started, and its pool holds small buffers
};

void limit(int resource, rlim_t value) {
  const rlimit limit = {value, resource == RLIMIT_AS ? RLIM_INFINITY : value};
  if (setrlimit(resource, &limit) != 0) std::exit(2);
}

// A 12-megapixel capture through the exported API, in a process that is short of memory or threads.
// The exit code is 0 if it delivered a photograph: an input frame, or a fused one reported as such.
[[noreturn]] void capture_12mp(const Shortage& shortage) {
  const cv::Size size(4000, 3000);
  tools::Burst burst = small_burst();
  if (shortage.after_small_capture) tools::take_photograph(burst);
  for (Frame& frame : burst.frames) {
    cv::resize(frame.y, frame.y, size);
    cv::resize(frame.uv, frame.uv, size / 2);
  }
  const std::vector<tools::PaddedFrame> inputs(burst.frames.begin(), burst.frames.end());
  const tools::PaddedFrame output(size);
  HostImageList list = {};
  for (const tools::PaddedFrame& input : inputs) list.images[list.count++] = input.host_image();
  HostImage output_image = output.host_image();
  HDRMetaData meta = burst.metadata();
  burst.report_exposures();

  if (shortage.spare_threads >= 0) {
    // The limit counts the threads of a user, and binds only those who are not root.
    constexpr uid_t kNobody = 65534;
    if (geteuid() == 0 && setuid(kNobody) != 0) std::exit(3);
    limit(RLIMIT_NPROC, thread_count() + shortage.spare_threads);
  }
  limit(RLIMIT_AS, mapped_bytes() + std::min<size_t>(shortage.spare_bytes, size_t{1} << 40));
  const int64_t result =
      QVR_HDR_Process(&list, &list, nullptr, nullptr, &output_image, &meta, nullptr, nullptr);
  limit(RLIMIT_AS, RLIM_INFINITY);

  const bool is_input = std::ranges::any_of(burst.frames, [&](const Frame& frame) {
    return cv::norm(frame.y, output.pixels().y, cv::NORM_INF) == 0;
  });
  const bool is_written = cv::countNonZero(output.pixels().y != tools::PaddedFrame::kUntouched) > 0;
  std::exit(is_input || (result == 0 && is_written) ? 0 : 1);
}

// A process whose allocator ends it on a shortage itself cannot show how the library meets one.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SKIP_UNDER_SANITIZER() GTEST_SKIP() << "the sanitizer's allocator does not return null"
#else
#define SKIP_UNDER_SANITIZER() static_cast<void>(0)
#endif

// A driver that ends the process on a shortage can be kept from meeting one: before it starts, the
// capture checks that its threads can start, and once it has, it takes GPU memory in advance.
TEST_F(HostFaults, AShortageOfMemoryOrThreadsCostsTheFusionAndNeverTheProcess) {
  SKIP_UNDER_SANITIZER();
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // each child starts afresh, as a host does
  constexpr size_t kMegabyte = 1 << 20;
  for (const size_t spare : {100, 640, 800}) {
    EXPECT_EXIT(capture_12mp({.spare_bytes = spare * kMegabyte}), testing::ExitedWithCode(0), "")
        << spare << " MB to spare";
  }
  for (const size_t spare : {0, 100}) {
    EXPECT_EXIT(capture_12mp({.spare_bytes = spare * kMegabyte, .after_small_capture = true}),
                testing::ExitedWithCode(0), "")
        << spare << " MB to spare after a small capture";
  }
  EXPECT_EXIT(capture_12mp({.spare_threads = 4}), testing::ExitedWithCode(0), "") << "4 threads";
}

// Every mode with every dump on: the pictures lie beside the capture's frames and text under the
// device's folder, and not in the host's working directory.
TEST_F(HostFaults, DumpsGoToTheDeviceFolderAndNeverToTheWorkingDirectory) {
  const ScopedDeviceRoot device;
  std::string every_switch;
  for (const char* name : {"INPUT", "OPTICAL_FLOW", "ALIGNED", "DEGHOSTED", "FACE_DETECTION",
                           "PORTRAIT_SEG", "DARK_MASK", "BRIGHT_REGION_MASK", "COLLAPSED_Y",
                           "ADJUSTED_Y", "FINAL_UV", "FINAL_IMG", "FINAL_YUV_BINARY", "_draw_v0"}) {
    every_switch += std::string(name) + ": on, ";
  }
  const ScopedDumps dumps(device, every_switch);
  const ScopedProperty frames_too("persist.vendor.camera.qoaihdrDump", "1");
  const std::filesystem::path working = device.path("/home/camera/x").parent_path();
  const std::filesystem::path host_folder = std::filesystem::current_path();
  std::filesystem::current_path(working);
  for (const Mode& mode : all_modes()) {
    const ScopedProperty product("ro.build.product", mode.product);
    take_photograph(mode.shoot(scene_));
  }
  std::filesystem::current_path(host_folder);

  EXPECT_TRUE(std::filesystem::is_empty(working));
  for (const char* name : {"input_0.jpg", "aligned_local_2.jpg", "final.jpg", "final.yuv"}) {
    EXPECT_FALSE(dumps.path(name).empty()) << name;
  }
  const auto dumped =
      std::distance(std::filesystem::directory_iterator(device.path("/data/vendor/camera")), {});
  EXPECT_GT(dumped, 30);
}

constexpr char kTuningFile[] = "/vendor/etc/camera/qoai_hdr_config.yaml";

// A small capture that reads a tuning file that never ends, with 256 MB of address space to spare.
// The exit code is 0 if it delivered a photograph.
[[noreturn]] void capture_with_endless_tuning_file(const ScopedDeviceRoot& device) {
  const tools::Burst burst = small_burst();
  tools::take_photograph(burst);  // the GPU driver has started
  std::filesystem::remove(device.path(kTuningFile));
  std::filesystem::create_symlink("/dev/zero", device.path(kTuningFile));
  finalizeHDR();
  limit(RLIMIT_AS, mapped_bytes() + (size_t{256} << 20));
  const tools::Photograph photograph = tools::take_photograph(burst);
  limit(RLIMIT_AS, RLIM_INFINITY);
  std::exit(photograph.is_an_input_frame || photograph.result == 0 ? 0 : 1);
}

// A tuning file takes a few kilobytes: a larger one is left unread, and the built-in tuning serves.
TEST_F(HostFaults, ATuningFileOfUnboundedSizeIsLeftUnread) {
  const ScopedDeviceRoot device;
  {
    std::ofstream file(device.path(kTuningFile));
    file << "n: 2\npadding: [0";
    for (int i = 0; i < 100'000; ++i) file << ", 0";
    file << "]\n";
  }
  finalizeHDR();
  expect_fused(take_photograph(shoot(scene_, {-12, 0, 12})), "I", "N");
  EXPECT_EQ(tuning_config()["n"].value_or(0), 0);

  SKIP_UNDER_SANITIZER();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(capture_with_endless_tuning_file(device), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qohdr::test
