// An aligned burst of the test scene on the GPU, and ways to judge what became of it.
#pragma once

#include <vector>

#include "deghost/deghost.h"
#include "tests/support/gpu_fixture.h"
#include "tools/burst.h"

namespace qohdr::test {

// Every test also checks that deghosting has kept no GPU buffer, whether it returned or threw.
class BurstTest : public GpuTest {
 protected:
  // Far enough for the object to leave its place of rest entirely.
  static inline const cv::Point kAside{96, 0};

  static constexpr double kRepaired = 4;  // grey levels from the truth
  static constexpr int kFirstEv = 0;  // the host's report for the first frame, in sixths of a stop

  static Shot noisy(int ev, int seed, cv::Point object_at = {}) {
    return {.ev = ev, .object_at = object_at, .noise = 4, .noise_seed = seed};
  }

  BurstTest();
  void TearDown() override;

  void take(const std::vector<Shot>& shots);
  void paint(int slot, cv::Rect area, int luma) { MappedMat{*Y_[slot]}(area).setTo(luma); }
  Deghost deghost() const { return Deghost(args_, kFirstEv); }

  Frame frame(int slot) const { return {Y_[slot]->to_mat(), UV_[slot]->to_mat()}; }
  bool unchanged(int slot) const;

  // The inside of the object at rest, of the object set aside, and both with all between them.
  cv::Rect at_rest() const;
  cv::Rect aside() const { return at_rest() + kAside; }
  cv::Rect path() const { return scene_.object() | (scene_.object() + kAside); }

  // The sky in the window, which is bright even at EV -12.
  cv::Rect sky() const { return scene_.window() + cv::Point(16, 16) - cv::Size(32, 100); }

  // The mean absolute difference over an area, in grey levels; the worse of luma and chroma.
  static double error(const Frame& a, const Frame& b, cv::Rect area);

  // How far a slot is, along the object's path, from a noiseless picture of the object at rest.
  double ghost_error(int slot, int ev) const;

  Scene scene_;
  HdrImplementArgs args_;
  std::vector<Frame> taken_;
  SharedImages Y_;
  SharedImages UV_;
};

}  // namespace qohdr::test
