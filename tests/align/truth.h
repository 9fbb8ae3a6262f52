// Pictures with known motion, and measures of how far an aligned picture is from its truth.
#pragma once

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <vector>

#include "align/flow/flow.h"
#include "align/yuv_planes.h"
#include "tools/burst.h"

namespace qohdr::test {

inline YuvPlanes planes_of(const Frame& frame) { return {frame.y, frame.uv}; }

// Grey with detail at every scale, everywhere.
cv::Mat texture(cv::Size size, int seed = 1);

// What a flow must be able to find, in pixels.
inline const cv::Point2f kShifts[] = {
    {0.4f, -0.7f}, {3.3f, 1.6f}, {-11.5f, 7.25f}, {23.6f, -23.4f}};

// `rect` widened by `by` pixels on every side; a negative `by` narrows it.
inline cv::Rect grown(cv::Rect rect, int by) {
  return {rect.tl() - cv::Point(by, by), rect.br() + cv::Point(by, by)};
}

// Whether there is detail along both axes, without which a displacement cannot be measured.
bool is_textured(const cv::Mat& tile);

// The image with its content moved by `shift`.
cv::Mat moved(const cv::Mat& image, cv::Point2f shift);

// The 95th percentile, in full-size pixels, of a level-1 flow's distance from a uniform `shift`.
// The outermost `margin` cells do not count.
float flow_error(const Flow& flow, cv::Point2f shift, int margin);

// How far the content of `image` lies from that of `truth` within `area`: pixels along the worse
// axis.
float displacement(const cv::Mat& image, const cv::Mat& truth, cv::Rect area);

// Three hand-held exposures a stop apart, shifted and slightly turned, and what each would show had
// nothing moved. The reference is at EV 0.
class Bracket {
 public:
  // With `moving_patch`, a quarter of the scene also moves by itself. Something much smaller or
  // fainter would be smoothed out of the flow, and left to the deghosting.
  explicit Bracket(int ref, bool moving_patch = true);

  static const Scene& scene();

  // Makes the reference, and the truth, show only `view` of the other frames.
  void zoom_reference(cv::Rect view);

  // Moves what frame i shows in the burnt-out window by `shift`, as if it moved there by itself.
  void move_within_window(int i, cv::Point2f shift);

  // The middle of the burnt-out window, half its size, clear of its edges.
  static cv::Rect inside_window();

  // Whether each plane of the aligned frame i has the truth's brightness and lies within
  // `tolerance` of its own pixels of the truth, in 95 % of the textured tiles. Not judged are the
  // border, the moving patch's outline, the grey ramp and the burnt-out window.
  ::testing::AssertionResult is_aligned(int i, const YuvPlanes& aligned, float tolerance = 1) const;

  std::vector<cv::Mat> y, uv;
  std::vector<YuvPlanes> truth;

 private:
  int ref_;
  cv::Mat judged_;
};

bool same_pixels(const cv::Mat& a, const cv::Mat& b);
bool same_pixels(const YuvPlanes& a, const YuvPlanes& b);

// Tuning under which no frame gets a global homography.
inline constexpr char kNoHomography[] =
    "algo_params: {align: {global_align: {area_num_in_width: 0}}}";

}  // namespace qohdr::test
