/*
 * Paints one scene in linear light and photographs it as often as asked. The constructor draws
 * from a fixed seed, so a given size yields the same scene on each run, and a changed or reordered
 * draw alters all that is drawn after it. plan_burst turns EVs and motion into shots, and
 * render_burst passes each to Scene::render, which works on a copy of the radiance. The measures
 * at the end compare images or rate their detail.
 */
#include "tools/burst.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace qohdr::test {
namespace {

// Smooth noise of unit deviation, with features of about `period` pixels and all finer ones.
cv::Mat clouds(cv::Size size, double period, cv::RNG& rng) {
  cv::Mat sum = cv::Mat::zeros(size, CV_32F);
  // Each octave halves the feature size: a period of 8 sums octaves of 8 and 4 pixels with weights
  // 1 and 0.7, and stops at 2. The period must be at least 2.5, or the sum stays flat and has no
  // deviation to divide by.
  for (double amplitude = 1; period >= 2.5; period /= 2, amplitude *= 0.7) {
    cv::Mat octave(cvCeil(size.height / period) + 1, cvCeil(size.width / period) + 1, CV_32F);
    rng.fill(octave, cv::RNG::NORMAL, 0, amplitude);
    cv::resize(octave, octave, size, 0, 0, cv::INTER_CUBIC);
    sum += octave;
  }
  cv::Scalar mean, deviation;
  cv::meanStdDev(sum, mean, deviation);
  return (sum - mean) / deviation[0];
}

// Varies the radiance by `stops` of deviation.
void add_texture(cv::Mat radiance, double period, double stops, cv::RNG& rng) {
  cv::Mat gain;
  // exp(n * stops * ln 2) is 2^(n * stops): with 0.3 stops, noise of one deviation brightens by
  // about 1.23. All three channels get the same gain, which keeps the hue. The Mat passed by value
  // shares its pixels, so the caller's image changes.
  cv::exp(clouds(radiance.size(), period, rng) * stops * std::log(2), gain);
  cv::cvtColor(gain, gain, cv::COLOR_GRAY2BGR);
  cv::multiply(radiance, gain, radiance);
}

// Tiles and discs of many colours and of radiances around `level`: corners for the alignment.
void scatter_shapes(cv::Mat radiance, int count, double level, cv::RNG& rng) {
  // The floor of 4 keeps largest / 4 at 1 or more. A 640x480 scene gives 60, hence sides from 15
  // to 59.
  const int largest = std::max(std::min(radiance.cols, radiance.rows) / 8, 4);
  for (int i = 0; i < count; ++i) {
    const double brightness = level * std::exp2(rng.uniform(-1.5, 1.5));
    cv::Scalar colour;
    for (int c = 0; c < 3; ++c) colour[c] = brightness * rng.uniform(0.55, 1.45);
    const cv::Point corner{rng.uniform(0, radiance.cols), rng.uniform(0, radiance.rows)};
    const cv::Size size{rng.uniform(largest / 4, largest), rng.uniform(largest / 4, largest)};
    if (i % 3 == 0) {
      cv::circle(radiance, corner, size.width / 2, colour, cv::FILLED);
    } else {
      cv::rectangle(radiance, cv::Rect(corner, size), colour, cv::FILLED);
    }
  }
}

// A blue sky with clouds, a range of hills and a row of houses, all above 1.
void paint_landscape(cv::Mat view, cv::RNG& rng) {
  const cv::Mat cloud = clouds(view.size(), view.cols / 3.0, rng);
  const cv::Mat ridge = clouds({view.cols, 1}, view.cols / 2.0, rng);
  const cv::Vec3f sky(3.4f, 2.1f, 1.4f), white(3.6f, 3.6f, 3.6f), hill(1.15f, 1.7f, 1.25f);
  for (int y = 0; y < view.rows; ++y) {
    for (int x = 0; x < view.cols; ++x) {
      const float shade = cloud.at<float>(y, x);
      const float cover = std::clamp(shade * 0.6f, 0.f, 1.f);
      const bool on_hill = y > view.rows * (0.62 + 0.06 * ridge.at<float>(x));
      view.at<cv::Vec3f>(y, x) = on_hill ? hill : sky * (1 - cover) + white * cover;
    }
  }
  for (int house = 0; house < 7; ++house) {
    // Corners at 1/16, 3/16 and so on to 13/16 of the width; houses are 1/14 wide, less than the
    // 1/8 between corners, so they do not overlap.
    const cv::Point corner(view.cols * (1 + 2 * house) / 16, view.rows * rng.uniform(76, 88) / 100);
    cv::rectangle(view, cv::Rect(corner, view.size() / 14), {1.6, 2.4, 3.5}, cv::FILLED);
  }
  add_texture(view, 8, 0.06, rng);
}

// Equal steps in stops, from 2^-7 to just under 2^1.5. At EV 0 it passes white where the exponent
// is 0, some 82% of the way across.
void paint_grey_ramp(cv::Mat strip) {
  for (int x = 0; x < strip.cols; ++x) {
    strip.col(x).setTo(cv::Scalar::all(std::exp2(-7.0 + 8.5 * x / strip.cols)));
  }
}

}  // namespace

Scene::Scene(cv::Size size) : radiance_(size, CV_32FC3, cv::Scalar(0.09, 0.11, 0.14)) {
  cv::RNG rng(7);
  scatter_shapes(radiance_, 260, 0.13, rng);
  add_texture(radiance_, size.width / 24.0, 0.3, rng);
  const int left_third = size.width / 3;
  // Darkens the left edge by 2.5 stops, fading to nothing at a third of the width. It comes before
  // the ramp is painted, whose left part would otherwise be darkened too.
  for (int x = 0; x < left_third; ++x)
    radiance_.col(x) *= std::exp2(-2.5 * (left_third - x) / left_third);

  radiance_(part(0.485, 0.06, 0.45, 0.42)).setTo(cv::Scalar(0.02, 0.03, 0.05));  // the frame
  paint_landscape(radiance_(window()), rng);
  paint_grey_ramp(radiance_(grey_ramp()));

  // Kept apart from the room, so that each shot can paste it at its own place.
  object_radiance_ = cv::Mat(object().size(), CV_32FC3, cv::Scalar(0.08, 0.2, 0.6));
  add_texture(object_radiance_, 12, 0.3, rng);
}

// Rounds down to even pixels, so that edges also fall on whole samples of the half-size chroma
// plane: 0.42 of 640 is 268.8 and becomes 268.
cv::Rect Scene::part(double left, double top, double width, double height) const {
  const auto even = [](double pixels) { return static_cast<int>(pixels / 2) * 2; };
  const int columns = radiance_.cols, rows = radiance_.rows;
  return {even(left * columns), even(top * rows), even(width * columns), even(height * rows)};
}

cv::Rect Scene::window() const { return part(0.5, 0.08, 0.42, 0.38); }
cv::Rect Scene::grey_ramp() const { return part(0.1, 0.84, 0.8, 0.1); }
cv::Rect Scene::object() const { return part(0.42, 0.56, 0.12, 0.16); }

void paint_bird(const Scene& scene, Frame& frame, cv::Point2d at, int radius) {
  constexpr int kLuma = 30;
  const cv::Rect sky = scene.window();
  const cv::Point centre =
      sky.tl() + cv::Point(cvRound(sky.width * at.x), cvRound(sky.height * at.y));
  const int painted = cvRound(radius * scene.size().width / 2048.0);
  cv::circle(frame.y, centre, painted, kLuma, cv::FILLED);
  cv::circle(frame.uv, centre / 2, painted / 2, cv::Scalar(120, 136), cv::FILLED);
}

cv::Mat exposed_light(const cv::Mat& light, int ev) {
  cv::Mat seen;
  // Clips before the gamma: light of 0.5 at EV 12 is multiplied by 4 and recorded as 1, while at
  // EV -12 it becomes 0.125 and is recorded as about 0.39.
  cv::pow(cv::min(light * std::exp2(ev / 6.0), 1), 1 / kGamma, seen);
  return seen;
}

Frame Scene::render(const Shot& shot) const {
  cv::Mat light = radiance_.clone();
  // The displaced object must lie wholly inside the frame, or OpenCV throws.
  object_radiance_.copyTo(light(object() + shot.object_at));
  cv::GaussianBlur(light, light, {3, 3}, 0.7);  // the lens

  if (shot.shift != cv::Point2f() || shot.roll != 0) {
    cv::Mat pose = cv::getRotationMatrix2D(cv::Point2f(size()) / 2, shot.roll, 1);
    pose.at<double>(0, 2) += shot.shift.x;
    pose.at<double>(1, 2) += shot.shift.y;
    // Still in linear light, before clipping, so interpolation mixes radiances rather than
    // recorded values. The clone is there because warpAffine cannot work in place.
    cv::warpAffine(light.clone(), light, pose, size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
  }

  light = exposed_light(light, shot.ev);
  if (shot.noise > 0) {
    cv::Mat noise(size(), CV_32FC3);
    // A seed of its own gives each frame different noise, as merging frames needs. The light runs
    // from 0 to 1 here, hence the division by 255; convertTo then saturates what the noise pushes
    // outside.
    cv::RNG(shot.noise_seed + 1).fill(noise, cv::RNG::NORMAL, 0, shot.noise / 255);
    light += noise;
  }
  light.convertTo(light, CV_8UC3, 255);
  return from_bgr(light);
}

std::vector<Shot> plan_burst(const std::vector<int>& evs, const Motion& motion) {
  constexpr struct {
    float x, y, roll;
  } kShake[] = {
      {5.3f, -3.6f, 0.2f}, {-2.7f, -4.4f, 0.1f}, {-4.4f, 3.2f, -0.15f}, {3.1f, 2.4f, -0.1f}};

  std::vector<Shot> shots;
  for (size_t i = 0; i < evs.size(); ++i) {
    const int index = static_cast<int>(i);
    Shot shot{.ev = evs[i], .noise = motion.noise, .noise_seed = index};
    // Signed arithmetic, as frames before the reference move left: with reference 1 and step 40,
    // frames 0 to 2 get -40, 0 and 40.
    shot.object_at.x = (index - static_cast<int>(motion.reference)) * motion.object_step;
    if (motion.hand_held && i != motion.reference) {
      const auto& shake = kShake[i % std::size(kShake)];
      shot.shift = {shake.x, shake.y};
      shot.roll = shake.roll;
    }
    shots.push_back(shot);
  }
  return shots;
}

std::vector<Frame> render_burst(const Scene& scene, const std::vector<Shot>& shots) {
  std::vector<Frame> frames;
  for (const Shot& shot : shots) frames.push_back(scene.render(shot));
  return frames;
}

double psnr(const cv::Mat& a, const cv::Mat& b) { return std::min(cv::PSNR(a, b), 100.0); }

double psnr_under(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask) {
  // Squared errors of all channels are summed per masked pixel, so colour images score lower than
  // a mean over samples would. The mask must mark at least one pixel.
  const double error = cv::norm(a, b, cv::NORM_L2SQR, mask) / cv::countNonZero(mask);
  return 10 * std::log10(255.0 * 255.0 / std::max(error, 1e-3));
}

double fine_detail(const cv::Mat& luma, double blur) {
  // Float, because the difference from the blur is negative at about half of the pixels.
  cv::Mat sharp, smooth;
  luma.convertTo(sharp, CV_32F);
  cv::GaussianBlur(sharp, smooth, {}, blur);
  cv::Scalar mean, deviation;
  cv::meanStdDev(sharp - smooth, mean, deviation);
  return deviation[0];
}

}  // namespace qohdr::test
