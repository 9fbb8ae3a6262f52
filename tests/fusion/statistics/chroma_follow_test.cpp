#include "fusion/statistics/chroma_follow.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "tools/burst.h"

namespace qohdr {
namespace {

constexpr float kFallback = 0.7f;

// Bands of six colours, each from nearly black at the top to `brightest` at the bottom, in linear
// light: 1 is white at EV 0.
cv::Mat colour_bands(double brightest) {
  const cv::Vec3f colours[] = {{0.2f, 0.5f, 1},    {0.3f, 1, 0.4f},    {1, 0.3f, 0.2f},
                               {0.9f, 0.9f, 0.3f}, {0.4f, 0.2f, 0.8f}, {0.5f, 0.7f, 0.9f}};
  cv::Mat_<cv::Vec3f> light(192, 192);
  for (int row = 0; row < light.rows; ++row) {
    for (int col = 0; col < light.cols; ++col) {
      const float level = static_cast<float>(brightest * (row + 4) / (light.rows + 4));
      light(row, col) = colours[col * 6 / light.cols] * level;
    }
  }
  return light;
}

// A frame as the fusion's thumbnails hold it: luma and chroma at the chroma's size.
ColourThumbnail thumbnail(const cv::Mat& light, int ev) {
  cv::Mat bgr;
  test::exposed_light(light, ev).convertTo(bgr, CV_8UC3, 255);
  const tools::Frame frame = tools::from_bgr(bgr);
  ColourThumbnail small{.luma = {}, .chroma = frame.uv};
  cv::resize(frame.y, small.luma, frame.uv.size(), 0, 0, cv::INTER_AREA);
  return small;
}

// `brighter` with the chroma that a tone curve which pales the brighter frames would leave it:
// `darker`'s, carried to its level by the measured law with `follow`.
ColourThumbnail paled(const ColourThumbnail& brighter, const ColourThumbnail& darker,
                      float follow) {
  ColourThumbnail frame{brighter.luma, brighter.chroma.clone()};
  for (int row = 0; row < frame.luma.rows; ++row) {
    for (int col = 0; col < frame.luma.cols; ++col) {
      const float r =
          (frame.luma.at<uchar>(row, col) + 8.0f) / (darker.luma.at<uchar>(row, col) + 8);
      const float gain = r / ((1 - follow) * r + follow);
      const cv::Vec2b uv = darker.chroma.at<cv::Vec2b>(row, col);
      for (int c = 0; c < 2; ++c) {
        frame.chroma.at<cv::Vec2b>(row, col)[c] =
            cv::saturate_cast<uchar>(128 + gain * (uv[c] - 128));
      }
    }
  }
  return frame;
}

TEST(ChromaFollow, IsWhatTheFramesShowOfHowTheirColoursScale) {
  const cv::Mat mid = colour_bands(0.9), bright = colour_bands(3);
  const ColourThumbnail dark = thumbnail(mid, -12), reference = thumbnail(mid, 0);
  cv::Mat grey;
  cv::cvtColor(cv::Mat(mid), grey, cv::COLOR_BGR2GRAY);
  cv::cvtColor(grey, grey, cv::COLOR_GRAY2BGR);

  const struct {
    const char* name;
    std::vector<ColourThumbnail> frames;
    float follow;
  } cases[] = {
      {"through a plain gamma curve", {dark, reference, thumbnail(mid, -24)}, 1},
      {"paled as a tone curve pales the brighter frame",
       {dark, paled(reference, dark, 0.6f)},
       0.6f},
      // Most of the bright frame's colours lose a channel to its clip, which pales them: they are
      // left out, and the few that are not show the plain gamma curve.
      {"clipped in the brighter frame", {thumbnail(bright, -12), thumbnail(bright, 0)}, 1},
      {"without colours", {thumbnail(grey, -12), thumbnail(grey, 0)}, kFallback},
      {"of one exposure", {dark, dark}, kFallback},
  };
  for (const auto& [name, frames, follow] : cases) {
    EXPECT_NEAR(measure_chroma_follow(frames, kFallback), follow, 0.04) << name;
  }
}

}  // namespace
}  // namespace qohdr
