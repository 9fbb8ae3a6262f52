// Synthetic bursts with a known truth: a textured scene of some nine stops, photographed at given
// EVs with known shake, a moving object and noise.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "tools/frame.h"

namespace qohdr::test {

using tools::Frame;
using tools::from_bgr;
using tools::to_bgr;

// The gamma through which a camera records light.
inline constexpr double kGamma = 2.2;

// What a frame taken at `ev` (in sixths of a stop) records of `light`, which is linear and 1 where
// white at EV 0: clipped and through the gamma, from 0 to 1, of `light`'s type.
cv::Mat exposed_light(const cv::Mat& light, int ev);

// How one frame is taken.
struct Shot {
  int ev = 0;                // in sixths of a stop
  cv::Point2f shift = {};    // how far the scene's content moves in the frame, in pixels
  float roll = 0;            // its turn about the centre, in degrees
  cv::Point object_at = {};  // the object's offset from its place of rest, in pixels
  float noise = 0;           // standard deviation, in grey levels
  int noise_seed = 0;
};

// A dim room with a window on a bright landscape. At EV 0 the window is clipped; at EV -12 it is
// not. Use 640x480 or more: on smaller frames the alignment falls back.
class Scene {
 public:
  explicit Scene(cv::Size size = {640, 480});

  Frame render(const Shot& shot) const;

  cv::Size size() const { return radiance_.size(); }

  // Where things are in an unshaken frame.
  cv::Rect window() const;     // clipped at EV 0, with detail in darker frames
  cv::Rect grey_ramp() const;  // neutral and smooth, brighter from left to right
  cv::Rect object() const;     // the object at rest; it is well exposed at EV 0

 private:
  cv::Rect part(double left, double top, double width, double height) const;

  cv::Mat radiance_;  // linear BGR; 1 is white at EV 0
  cv::Mat object_radiance_;
};

// What happens between the frames of a burst. The frame at `reference` is never displaced.
struct Motion {
  size_t reference = 1;
  bool hand_held = false;  // some pixels of shift and a fraction of a degree
  int object_step = 0;     // pixels to the right, from one frame to the next
  float noise = 0;
};

std::vector<Shot> plan_burst(const std::vector<int>& evs, const Motion& motion = {});
std::vector<Frame> render_burst(const Scene& scene, const std::vector<Shot>& shots);

// A dark bird in the window's sky of a frame of `scene`: its centre at the shares `at` across
// the window, its radius `radius` pixels of a frame 2048 wide, scaled to the scene's width.
void paint_bird(const Scene& scene, Frame& frame, cv::Point2d at, int radius);

// In dB; 100 for equal images.
double psnr(const cv::Mat& a, const cv::Mat& b);
// In dB, of 8-bit images where `mask` is not 0; some 78 dB for equal ones.
double psnr_under(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask);

// The standard deviation of what a Gaussian blur of `blur` pixels takes away: texture and noise, in
// grey levels.
double fine_detail(const cv::Mat& luma, double blur = 3);

}  // namespace qohdr::test
