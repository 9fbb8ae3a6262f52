// Photographs a synthetic scene as a hand-held bracket with a moving object, fuses it, and writes
// the normal exposure and the result side by side.
#include <execinfo.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <tuple>

#include "tools/burst.h"
#include "tools/camera_service.h"
#include "tools/library_log.h"

namespace {

// Leaves the frames of the thread that crashed on standard error, and then dies of the same signal:
// a crash that a busy machine brings about once in hundreds of runs can then be read from the log
// of the run that met it.
void print_frames_and_die(int signal) {
  constexpr int kMostFrames = 64;
  void* frames[kMostFrames];
  const char kHeading[] = "qohdr_demo: crashed; the frames of its thread:\n";
  std::ignore = write(STDERR_FILENO, kHeading, sizeof kHeading - 1);
  backtrace_symbols_fd(frames, backtrace(frames, kMostFrames), STDERR_FILENO);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// A sanitizer's handler, which reports more, is left in place.
void print_frames_on_crash() {
  void* first_frame = nullptr;
  backtrace(&first_frame, 1);  // loads the unwinder now, which a signal handler cannot do safely
  for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
    struct sigaction current = {};
    if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    std::signal(signal, print_frames_and_die);
  }
}

cv::Mat captioned(const tools::Frame& frame, const char* caption) {
  cv::Mat picture = tools::to_bgr(frame);
  for (const auto& [grey, thickness] : {std::pair{0, 7}, {255, 2}}) {
    cv::putText(picture, caption, {24, 56}, cv::FONT_HERSHEY_SIMPLEX, 1.3, cv::Scalar::all(grey),
                thickness, cv::LINE_AA);
  }
  return picture;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qohdr::test;
  if (argc != 2) {
    std::fputs("Usage: qohdr_demo PICTURE\n", stderr);
    return EXIT_FAILURE;
  }
  print_frames_on_crash();

  // A desktop's first capture compiles its kernels, which takes longer than a phone would wait: on
  // a busy or new machine the time budget would deliver the normal exposure instead of the fusion.
  setenv("QOHDR_TIME_BUDGET", "1e9", /*replace=*/0);

  const std::vector<int> evs = {-12, 0, 12};
  const Motion motion = {.hand_held = true, .object_step = 40, .noise = 1.5};
  const tools::Burst burst = {render_burst(Scene({1024, 768}), plan_burst(evs, motion)), evs};
  const tools::Photograph photograph = [&] {
    const tools::LibraryLog log(/*shown=*/false);
    return take_photograph(burst);
  }();
  if (photograph.result != 0 || photograph.is_an_input_frame) {
    std::fputs("qohdr_demo: the frame came back unfused. Is there an OpenCL device?\n", stderr);
    return EXIT_FAILURE;
  }

  cv::Mat sheet;
  cv::hconcat(captioned(burst.frames[1], "One exposure"),
              captioned(photograph.frame, "Three, fused"), sheet);
  if (!cv::imwrite(argv[1], sheet)) return EXIT_FAILURE;
  std::printf("Before and after: %s\n", argv[1]);
}
