// What a camera service may do to the library that it should not, and what it gets back: never a
// stalled or ended process, and always a photograph.
#include <gmock/gmock.h>

#include <span>
#include <thread>

#include "support/exposure_reports.h"
#include "tests/interface/photograph.h"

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

}  // namespace
}  // namespace qohdr::test
