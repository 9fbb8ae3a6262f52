/*
 * Renders exposures whose motion is known and measures how far aligned pictures lie from that
 * truth. The Bracket constructor renders each frame twice, once moved and once still, and builds
 * the mask `judged_` of pixels that count. is_aligned hands that mask to plane_displacement, which
 * measures tile by tile with displacement and takes a percentile. zoom_reference resamples truth
 * and mask together, so call it before aligning the frames to be judged.
 */
#include "tests/align/truth.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace qohdr::test {
namespace {

float percentile(std::vector<float> values, double share) {
  std::ranges::sort(values);
  // The index rounds down: of 20 values at 0.95, 18.05 becomes 18, the second largest. `values`
  // must not be empty.
  return values[static_cast<size_t>(share * static_cast<double>(values.size() - 1))];
}

// Where the parabola through three equally spaced values is lowest, from the middle one.
float vertex(float before, float middle, float after) {
  const float curvature = before - 2 * middle + after;
  // Values 4, 1, 2 have curvature 4 and give 2 / 8 = 0.25, towards the smaller neighbour. A flat
  // or downward curve has no lowest point, so the middle stands.
  return curvature > 0 ? (before - after) / (2 * curvature) : 0;
}

// Of a plane, in tiles that cover 48x48 pixels of `judged`. Infinite if there are too few to tell.
float plane_displacement(const cv::Mat& image, const cv::Mat& truth, const cv::Mat& judged) {
  constexpr int kTile = 48;
  // A chroma plane of half the width gets 24-pixel tiles, which cover the same part of the scene.
  const int side = kTile * image.cols / judged.cols;
  std::vector<float> distances;
  // Leaving out the outermost ring of tiles gives displacement room to shift each area without
  // leaving the image.
  for_each_cell(judged.size() / kTile - cv::Size(2, 2), [&](cv::Point inner) {
    const cv::Point tile = inner + cv::Point(1, 1);
    const cv::Rect area(tile * side, cv::Size(side, side));
    if (cv::mean(judged({tile * kTile, cv::Size(kTile, kTile)}))[0] == 255 &&
        is_textured(truth(area))) {
      distances.push_back(displacement(image, truth, area));
    }
  });
  return distances.size() < 20 ? INFINITY : percentile(distances, 0.95);
}

// Something with a bold pattern, `stops` brighter than at EV 0.
YuvPlanes patterned_thing(cv::Size size, int stops) {
  cv::Mat chroma;
  cv::merge(std::vector{texture(size / 2, 3), texture(size / 2, 4)}, chroma);
  cv::Mat pattern(size / 10, CV_8UC1);
  cv::RNG(2).fill(pattern, cv::RNG::UNIFORM, 30, 180);
  cv::resize(pattern, pattern, size, 0, 0, cv::INTER_CUBIC);
  return {pattern * std::exp2(stops / kGamma), chroma};
}

YuvPlanes zoomed(const YuvPlanes& frame, cv::Rect view) {
  const YuvPlanes result = YuvPlanes::allocate(frame.y.size());
  frame(view).resize_to(result);
  return result;
}

}  // namespace

bool is_textured(const cv::Mat& tile) {
  const cv::Rect inner(0, 0, tile.cols - 1, tile.rows - 1);
  const auto slope = [&](cv::Point step) {
    return cv::norm(tile(inner), tile(inner + step), cv::NORM_L1) / inner.area();
  };
  // Taking the weaker axis rejects plain stripes. The L1 norm sums over channels, so the threshold
  // grows with their number.
  return std::min(slope({1, 0}), slope({0, 1})) > 0.2 * tile.channels();
}

cv::Mat texture(cv::Size size, int seed) {
  cv::RNG rng(seed);
  cv::Mat1f sum(size, 128.f);
  for (int grain = 4; grain <= 64; grain *= 2) {
    cv::Mat1f octave(size / grain + cv::Size(2, 2));
    rng.fill(octave, cv::RNG::UNIFORM, -30, 30);
    cv::resize(octave, octave, size, 0, 0, cv::INTER_CUBIC);
    sum += octave;
  }
  // Five octaves of up to about 30 each can pass 0 or 255; the conversion clamps them.
  return cv::Mat1b(sum);
}

cv::Mat moved(const cv::Mat& image, cv::Point2f shift) {
  cv::Mat result;
  // Without WARP_INVERSE_MAP the matrix maps source to result, so a positive shift moves content
  // right and down.
  cv::warpAffine(image, result, cv::Matx23f(1, 0, shift.x, 0, 1, shift.y), image.size(),
                 cv::INTER_CUBIC, cv::BORDER_REFLECT);
  return result;
}

float flow_error(const Flow& flow, cv::Point2f shift, int margin) {
  std::vector<float> errors;
  for_each_cell(flow.size() - cv::Size(2, 2) * margin, [&](cv::Point cell) {
    // Level-1 vectors count half-size pixels, hence the doubling.
    errors.push_back(cv::norm(2 * flow.at(cell + cv::Point(margin, margin)) - shift));
  });
  return percentile(errors, 0.95);
}

float displacement(const cv::Mat& image, const cv::Mat& truth, cv::Rect area) {
  constexpr int kReach = 4;
  cv::Mat1f cost(2 * kReach + 1, 2 * kReach + 1);
  const cv::Point centre(kReach, kReach);
  for_each_cell(cost.size(), [&](cv::Point p) {
    cost(p) = cv::norm(image(area + (p - centre)), truth(area), cv::NORM_L2SQR);
  });
  cv::Point best;
  cv::minMaxLoc(cost, nullptr, nullptr, &best);
  // On the rim of the 9x9 costs a neighbour for the parabola is missing, so the full reach of 4 is
  // reported.
  if (!cv::Rect(1, 1, cost.cols - 2, cost.rows - 2).contains(best)) return kReach;
  const auto [x, y] = best;
  return std::max(std::abs(x - kReach + vertex(cost(y, x - 1), cost(y, x), cost(y, x + 1))),
                  std::abs(y - kReach + vertex(cost(y - 1, x), cost(y, x), cost(y + 1, x))));
}

const Scene& Bracket::scene() {
  static const Scene kScene({960, 720});
  return kScene;
}

Bracket::Bracket(int ref, bool moving_patch) : ref_(ref), judged_(scene().size(), CV_8UC1, 255) {
  const cv::Rect patch(40, 160, 400, 400);
  for (int i = 0; i < 3; ++i) {
    // With `ref` 1 the steps are -1, 0, 1; at 0 the frame has neither shift nor roll and matches
    // its truth.
    const int steps = i - ref;
    truth.push_back(planes_of(scene().render({.ev = 6 * steps})));
    const YuvPlanes frame = planes_of(scene().render(
        {.ev = 6 * steps, .shift = cv::Point2f(5.4f, -3.3f) * steps, .roll = 0.3f * steps}));
    if (moving_patch) {
      const YuvPlanes thing = patterned_thing(patch.size(), steps);
      thing.copy_to(truth[i](patch));
      // The offsets are even, so the patch also lands on whole pixels of half-size chroma.
      thing.copy_to(frame(patch + cv::Point(10, 2) * steps));
    }
    y.push_back(frame.y);
    uv.push_back(frame.uv);
  }
  if (moving_patch) {
    // The flow is smoothed across the outline, as far into the patch as out of it.
    judged_(grown(patch, 96) & cv::Rect({}, judged_.size())) = 0;
    // This must follow the clearing of the wider area, so that only a band around the outline
    // stays unjudged.
    judged_(grown(patch, -96)) = 255;
  }
  judged_(grown(scene().window(), 16)) = 0;
  judged_(scene().grey_ramp()) = 0;
}

void Bracket::move_within_window(int i, cv::Point2f shift) {
  const cv::Rect window = scene().window();
  // Cloning first keeps other headers that share these pixels unchanged.
  y[i] = y[i].clone();
  moved(y[i], shift)(window).copyTo(y[i](window));
}

cv::Rect Bracket::inside_window() {
  const cv::Rect window = scene().window();
  return {window.tl() + cv::Point(window.size() / 4), window.size() / 2};
}

void Bracket::zoom_reference(cv::Rect view) {
  for (YuvPlanes& frame : truth) frame = zoomed(frame, view);
  // The source is a view into the destination, so it is cloned before being overwritten.
  cv::resize(judged_(view).clone(), judged_, judged_.size());
  // Separate copies let is_aligned notice if the reference's pixels get changed, as the truth
  // would not change with them.
  y[ref_] = truth[ref_].y.clone();
  uv[ref_] = truth[ref_].uv.clone();
}

::testing::AssertionResult Bracket::is_aligned(int i, const YuvPlanes& aligned,
                                               float tolerance) const {
  if (i == ref_) {
    return ::testing::AssertionResult(same_pixels(aligned, truth[i])) << "the reference changed";
  }
  // With too few usable tiles this is infinite, which fails at any finite tolerance.
  const float luma = plane_displacement(aligned.y, truth[i].y, judged_);
  const float chroma = plane_displacement(aligned.uv, truth[i].uv, judged_);
  const double brightness = std::abs(cv::mean(aligned.y)[0] - cv::mean(truth[i].y)[0]);
  constexpr float kPrecision = 0.1f;  // of the measure, in pixels
  return ::testing::AssertionResult(std::max(luma, chroma) <= tolerance + kPrecision &&
                                    brightness < 2)
         << "frame " << i << ": luma is off by " << luma << " px, chroma by " << chroma
         << " px, brightness by " << brightness;
}

bool same_pixels(const cv::Mat& a, const cv::Mat& b) {
  // Size and type are compared first because cv::norm throws when they differ.
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

bool same_pixels(const YuvPlanes& a, const YuvPlanes& b) {
  return same_pixels(a.y, b.y) && same_pixels(a.uv, b.uv);
}

}  // namespace qohdr::test
