/*
 * Makes photographs cheaply for targets that need many. A scene is rendered once for each exposure
 * and pose asked for, kept in a map that lives as long as the process, then scaled to the size
 * wanted and painted over with the content. The painting works on the scaled copy, so the kept
 * rendering stays as it was.
 */
#include "tests/fuzz/captures/quick_frames.h"

#include <algorithm>
#include <map>
#include <opencv2/imgproc.hpp>

#include "capture/faces/face_models.h"
#include "tests/facecnn/marker_model.h"
#include "tests/support/settings.h"

namespace fuzz {
namespace {

using qohdr::test::Scene;
using qohdr::test::Shot;

const tools::Frame& rendering(int ev, uint32_t pose) {
  static const Shot kPoses[] = {{},
                                {.shift = {3, -2}, .roll = 0.2},
                                {.shift = {-4, 1}, .object_at = {30, 0}},
                                {.shift = {70, 50}, .roll = 8, .object_at = {-90, 40}},
                                {},
                                {}};
  static const Scene scene(kFullSize);
  // The disc of kDiscAtRest and kDiscMoved, in light as the scene's radiance is.
  static const cv::Mat disc_look = [] {
    constexpr int kSide = 192;  // pixels
    cv::Mat look(kSide, kSide, CV_32F);
    cv::RNG(3).fill(look, cv::RNG::UNIFORM, 0.2, 0.9);
    cv::GaussianBlur(look, look, {0, 0}, 3);
    return look;
  }();
  static std::map<std::pair<int, uint32_t>, tools::Frame> renderings;

  // Rounds towards zero to whole steps of two stops, so 30 becomes 24 and -11 becomes 0, and at
  // most 6 exposures by 6 poses are kept.
  ev = std::clamp(ev / 12, -3, 2) * 12;
  pose %= std::size(kPoses);
  tools::Frame& frame = renderings[{ev, pose}];
  if (frame.y.empty()) {
    Shot shot = kPoses[pose];
    shot.ev = ev;
    shot.noise = 1.5;
    frame = scene.render(shot);
    if (pose >= kDiscAtRest) {
      constexpr int kStep = 110;  // pixels to the right, more than its radius
      const cv::Point at(120 + static_cast<int>(pose - kDiscAtRest) * kStep, 200);
      cv::Mat lit, mask(disc_look.size(), CV_8UC1, cv::Scalar(0));
      // Two stops up, at an ev of 12, the gain is 4 and a radiance above 0.25 turns white.
      cv::pow(cv::min(disc_look * std::exp2(ev / 6.0), 1), 1 / 2.2, lit);
      lit.convertTo(lit, CV_8U, 255);
      cv::circle(mask, {mask.cols / 2, mask.rows / 2}, mask.cols / 2, 255, cv::FILLED);
      lit.copyTo(frame.y(cv::Rect(at, lit.size())), mask);
    }
  }
  return frame;
}

// An empty size gives an empty plane, since cv::resize refuses one.
cv::Mat fitted(const cv::Mat& plane, cv::Size size) {
  cv::Mat result(size, plane.type());
  if (!size.empty()) cv::resize(plane, result, size, 0, 0, cv::INTER_NEAREST);
  return result;
}

// See marker_model.h.
void draw_face(cv::Mat& luma, int level) {
  // Capping the rest at 200 keeps the marker the brightest thing. The intersection cuts it off at
  // the frame's edge where the picture is too flat: 640 by 100 leaves 50 of its 134 rows.
  const int side = std::max(luma.cols, luma.rows) * 21 / 100;
  luma = cv::min(luma, 200);
  luma(cv::Rect(luma.cols / 2, luma.rows / 2, side, side) & cv::Rect({}, luma.size())) = level;
}

}  // namespace

tools::Frame quick_frame(cv::Size size, Content content, int ev, uint32_t pose) {
  const tools::Frame& scene = rendering(ev, pose);
  tools::Frame frame = {fitted(scene.y, size), fitted(scene.uv, size / 2)};
  // A side of one pixel halves to no chroma; such a frame returns unpainted.
  if (frame.uv.empty()) return frame;
  // From 0 to 256; the fills saturate the top to 255.
  const int level = 128 + std::clamp(ev, -16, 16) * 8;
  switch (content) {
    case Content::kFace:
      draw_face(frame.y, 255);
      break;
    case Content::kDimFace:
      frame.y /= 8;
      draw_face(frame.y, 235);
      break;
    case Content::kFlat:
      frame.y = level;
      frame.uv = cv::Scalar::all(pose % 2 ? level : 128);
      break;
    case Content::kNoise:
      cv::RNG(pose).fill(frame.y, cv::RNG::UNIFORM, 0, 256);
      cv::RNG(pose).fill(frame.uv, cv::RNG::UNIFORM, 0, 256);
      break;
    case Content::kStripes:
      for (int y = 0; y < size.height; ++y) frame.y.row(y) = (y >> pose % 8) % 2 * level;
      break;
    default:
      break;
  }
  return frame;
}

// The statics are set up once, on the first call, and keep the variable set until the process
// ends.
void prepare_library() {
  static const qohdr::test::ScopedEnvironment patience("QOHDR_TIME_BUDGET", "1e9");
  static const auto detector = std::make_shared<facecnn::FaceDetector>(facecnn::MarkerModel());
  [[maybe_unused]] static const bool loaded = detector->Init();
  qohdr::install_face_detector(detector);
}

}  // namespace fuzz
