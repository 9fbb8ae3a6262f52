// Synthetic bursts for whole captures, and what a photographer would ask of the result.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include "capture/capture_mode.h"
#include "tests/support/settings.h"
#include "tools/burst.h"
#include "tools/camera_service.h"

namespace qohdr::test {

// A burst as dohdr takes it.
class PackedBurst {
 public:
  explicit PackedBurst(const std::vector<Frame>& frames) : size_(frames[0].y.size()) {
    for (const Frame& frame : frames) {
      cv::vconcat(frame.y, frame.uv.reshape(1), memory_.emplace_back());
      pointers_.push_back(memory_.back().data);
    }
    output_ = cv::Mat::zeros(memory_[0].size(), CV_8UC1);
  }

  int fuse_with(decltype(&dohdr) entry) const {
    return entry(pointers_, size_.width, size_.height, output_.data);
  }

  Frame result() const {
    return {output_.rowRange(0, size_.height),
            output_.rowRange(size_.height, output_.rows).reshape(2)};
  }

 private:
  cv::Size size_;
  std::vector<cv::Mat> memory_;
  std::vector<unsigned char*> pointers_;
  cv::Mat output_;
};

class WholeCapture : public testing::Test {
 protected:
  static tools::Burst shoot(const Scene& scene, const std::vector<int>& evs,
                            const Motion& motion = {}) {
    return {render_burst(scene, plan_burst(evs, motion)), evs};
  }

  // The call succeeded, these stages ran, and the result is none of the inputs.
  static void expect_fused(const tools::Photograph& photograph, const char* branch,
                           const char* fusion) {
    EXPECT_EQ(photograph.result, 0);
    EXPECT_EQ(photograph.branch(), branch);
    EXPECT_EQ(photograph.fusion(), fusion);
    EXPECT_FALSE(photograph.is_an_input_frame);
    EXPECT_TRUE(photograph.padding_is_untouched);
    expect_listed_by_its_mode(photograph.branch(), photograph.fusion());
  }

  // The mode's row in the capture's table names the fusion code that its capture recorded.
  static void expect_listed_by_its_mode(const std::string& branch, const std::string& fusion) {
    const CaptureMode* mode = mode_with_code(branch);
    ASSERT_NE(mode, nullptr) << branch;
    EXPECT_TRUE(std::ranges::any_of(mode->fusion_codes,
                                    [&](const char* code) { return code && fusion == code; }))
        << branch << " records " << fusion;
  }

  // The part of a dark exposure's detail that shows in the window, where EV 0 is all white.
  static double window_detail(const Scene& scene, const Frame& fused) {
    const cv::Rect window = scene.window();
    const cv::Rect inside(window.tl() + cv::Point(16, 16), window.br() - cv::Point(16, 16));
    return fine_detail(fused.y(inside).clone()) /
           fine_detail(scene.render({.ev = -12}).y(inside).clone());
  }

  const Scene scene_;

 private:
  const ScopedEnvironment patience_{"QOHDR_TIME_BUDGET", "1e9"};
};

}  // namespace qohdr::test
