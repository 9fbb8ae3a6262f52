// The library in a long-lived host, on a device that sometimes fails.
#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <mutex>
#include <random>

#include "tests/endurance/opencl_faults.h"
#include "tests/interface/modes.h"
#include "tests/interface/photograph.h"

namespace qohdr::test {
namespace {

bool is_soak() { return std::getenv("QOHDR_SOAK") != nullptr; }

using Endurance = WholeCapture;

// Only the sizes and counts that a leak would raise.
struct Footprint {
  static Footprint now() {
    // Gives freed heap memory back to the system, which would otherwise count as resident.
    malloc_trim(0);
    const auto entries = [](const char* folder) {
      // The descriptor that the iteration itself opens is counted in /proc/self/fd, every time
      // alike.
      return std::distance(std::filesystem::directory_iterator(folder), {});
    };
    double total_pages, resident_pages;
    std::ifstream("/proc/self/statm") >> total_pages >> resident_pages;
    return {resident_pages * getpagesize() / (1 << 20), entries("/proc/self/task"),
            entries("/proc/self/fd")};
  }

  double megabytes;
  ptrdiff_t threads;
  ptrdiff_t files;
};

// The result is the right photograph, or one of the input frames.
void survive_fault(const tools::Burst& burst, const Frame& right, const std::string& function,
                   int call) {
  SCOPED_TRACE(function + ", call " + std::to_string(call));
  finalizeHDR();  // so that the set-up calls are made again
  {
    // The fault ends with this block. The capture after it must succeed on its own, without
    // another finalizeHDR.
    const OpenclFaults fault(function, call);
    const tools::Photograph photograph = take_photograph(burst);
    EXPECT_TRUE(photograph.padding_is_untouched);
    // An error must leave an input frame in the result. Success may give one too, or else a fusion
    // within 45 dB of the right one.
    if (photograph.result != 0) {
      EXPECT_TRUE(photograph.is_an_input_frame);
    } else if (!photograph.is_an_input_frame) {
      EXPECT_GT(psnr(photograph.frame.y, right.y), 45);
    }
  }
  EXPECT_GT(psnr(take_photograph(burst).frame.y, right.y), 45);
}

class SmallCapture : public WholeCapture, public testing::WithParamInterface<Mode> {};

// `make oclgrind` runs these on a simulated device, which checks every access of every kernel.
TEST_P(SmallCapture, FusesOnTheDevice) {
  const Mode& mode = GetParam();
  const ScopedProperty product("ro.build.product", mode.product);
  const tools::Burst burst = mode.shoot(Scene({320, 240}));
  const OpenclFaults counter;
  expect_fused(take_photograph(burst), mode.branch, mode.fusion);
  EXPECT_GT(counter.calls().at("clEnqueueNDRangeKernel"), 10);
}

INSTANTIATE_TEST_SUITE_P(, SmallCapture, testing::ValuesIn(all_modes()),
                         testing::PrintToStringParamName());

TEST_F(Endurance, AFailedOpenclCallCostsAtMostThatCapturesFusion) {
  for (const Mode& mode : all_modes()) {
    SCOPED_TRACE(mode);
    const ScopedProperty product("ro.build.product", mode.product);
    const tools::Burst burst = mode.shoot(scene_);
    take_photograph(burst);  // some modes remember the scene

    // The counted capture sets everything up again, as survive_fault does, so a call's index means
    // the same in both.
    finalizeHDR();
    std::optional<OpenclFaults> counter(std::in_place);
    const tools::Photograph right = take_photograph(burst);
    // Copied while the counter lives, since its end frees the counts. It must be gone before the
    // next OpenclFaults, because both would use the one plan.
    const std::map<std::string, int> calls = counter->calls();
    counter.reset();
    expect_fused(right, mode.branch, mode.fusion);
    EXPECT_GT(calls.at("clEnqueueNDRangeKernel"), 10);

    for (const auto& [function, count] : calls) {
      const int points = std::min(count, is_soak() ? 3 : 1);
      for (int i = 0; i < points; ++i) {
        // Takes the middle of equal parts of the calls: with 10 calls and three points 1, 5 and 8,
        // with one point 5. A single call gives index 0.
        survive_fault(burst, right.frame, function, count * (2 * i + 1) / (2 * points));
      }
    }
    if (!is_soak()) break;
  }
}

TEST_F(Endurance, MixedCapturesFromTwoThreadsLeakNothing) {
  std::vector<tools::Burst> bursts;
  for (const cv::Size size : {cv::Size(640, 480), cv::Size(804, 602)}) {
    for (const Mode& mode : all_modes()) bursts.push_back(mode.shoot(Scene(size)));
    if (!is_soak()) break;
  }
  bursts.push_back(all_modes()[0].shoot(Scene({321, 241})));  // fused on extended copies
  bursts.push_back(bursts[0]);
  bursts.back().zoom = 0;  // is refused

  // A host reports one burst at a time, but finalizes and prepares whenever it likes.
  std::mutex camera;
  const auto shoot_half = [&](size_t half) {
    for (size_t i = half; i < bursts.size(); i += 2) {
      if (i % 7 == 0) finalizeHDR();
      QVR_HDR_Init(nullptr, 0, 0);
      const std::lock_guard lock(camera);
      // The bursts were shot mode by mode, so the remainder finds the mode of each again; the
      // extended one follows whole rounds and gets the first, which shot it. The property is
      // restored before the lock opens.
      const ScopedProperty product("ro.build.product", all_modes()[i % all_modes().size()].product);
      EXPECT_EQ(take_photograph(bursts[i]).result == 0, i < bursts.size() - 1) << i;
    }
  };
  const auto after_rounds = [&](int rounds) {
    for (int round = 0; round < rounds; ++round) {
      // The future's destructor waits for its thread, so a round ends with both halves done. One
      // half takes the even bursts, the other the odd ones.
      const std::future<void> other = std::async(std::launch::async, shoot_half, 1);
      shoot_half(0);
    }
    finalizeHDR();
    const Footprint footprint = Footprint::now();
    std::fprintf(stderr, "%.0f MB, %td threads, %td files\n", footprint.megabytes,
                 footprint.threads, footprint.files);
    return footprint;
  };

  // The first rounds let whatever is kept between captures settle. Ten more may then add neither a
  // thread nor a file, and less than 20 MB.
  const Footprint warm = after_rounds(is_soak() ? 4 : 1);
  if (!is_soak()) return;
  const Footprint later = after_rounds(10);
  EXPECT_LT(later.megabytes, warm.megabytes + 20);
  EXPECT_LE(later.threads, warm.threads);
  EXPECT_LE(later.files, warm.files);
}

TEST_F(Endurance, TheLibraryLoadsCapturesAndUnloadsTwice) {
  const tools::Burst burst = all_modes()[0].shoot(scene_);
  for (int turn = 0; turn < 2; ++turn) {
    void* library = dlopen(LIBRARY_FILE, RTLD_NOW);
    ASSERT_TRUE(library) << dlerror();
    const auto fuse = reinterpret_cast<decltype(&dohdr)>(dlsym(library, "dohdr"));
    const PackedBurst packed(burst.frames);
    EXPECT_EQ(packed.fuse_with(fuse), 0);
    dlclose(library);  // with the GPU's release still under way
    // RTLD_NOLOAD finds a library only if it is still loaded, so null proves that it has gone and
    // that the second turn starts afresh.
    EXPECT_FALSE(dlopen(LIBRARY_FILE, RTLD_NOW | RTLD_NOLOAD));
    EXPECT_GT(window_detail(scene_, packed.result()), 0.3);
  }
}

}  // namespace
}  // namespace qohdr::test
