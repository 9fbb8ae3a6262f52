#include "align/zoom/other_darker_frame.h"

#include <cstdlib>
#include <limits>
#include <opencv2/imgproc.hpp>

#include "align/exposures.h"
#include "align/zoom/image_steps.h"
#include "image/frame_scale.h"

namespace qohdr::zoom {
namespace {

// The whole-pixel offset within `reach` of `about` at which `other` best shows what `own` shows
// over the part `at` of `other`, counting the pixels that `counted` marks, or all: the one whose
// mean difference, each pixel's capped so that a thing that moved weighs little, is least.
cv::Point best_offset(const cv::Mat& own, const cv::Mat& other, cv::Rect at, const cv::Mat& counted,
                      cv::Point about, int reach) {
  constexpr int kCap = 24;  // levels
  cv::Point best = about;
  double least = std::numeric_limits<double>::max();
  cv::Mat difference;
  for (int dy = -reach; dy <= reach; ++dy) {
    for (int dx = -reach; dx <= reach; ++dx) {
      const cv::Point by = about + cv::Point(dx, dy);
      cv::absdiff(own, at_offset(other, at, by), difference);
      const double cost = cv::mean(cv::min(difference, kCap), counted)[0];
      if (cost < least) {
        least = cost;
        best = by;
      }
    }
  }
  return best;
}

// The whole-pixel shift within `reach` of `about` that takes `other` best onto `frame`, both of one
// size, over the part of the frame that every shift keeps within it.
cv::Point camera_between(const cv::Mat& frame, const cv::Mat& other, cv::Point about, int reach) {
  const int margin_x = std::abs(about.x) + reach, margin_y = std::abs(about.y) + reach;
  const cv::Rect inner(margin_x, margin_y, frame.cols - 2 * margin_x, frame.rows - 2 * margin_y);
  if (inner.width <= 0 || inner.height <= 0) return about;
  return best_offset(frame(inner), other, inner, cv::Mat(), about, reach);
}

}  // namespace

OtherDarkerView thing_as_the_other_darker_frame_sees_it(const cv::Mat& frame_y,
                                                        const cv::Mat& other_y, cv::Rect area,
                                                        cv::Point shift) {
  // Levels of mean difference within which the two frames show the same part of the thing: the
  // grain of both, the darker's brightened by the curve, and what the curve leaves of their tones.
  // Two places of a ground whose texture is faint differ by more; a flat one agrees anywhere, and
  // as well in place, which the frame's thing does not.
  constexpr float kSame = 4;
  constexpr int kReach = 16;    // luma pixels of the camera's shift between the two frames
  constexpr int kFine = 2;      // luma pixels about the binned shift, searched at full size
  constexpr int kOnward = 3;    // pixels, binned by two, of the thing's motion on about the shift
  constexpr float kMoved = 16;  // levels of mean difference where the frames differ in place
  constexpr int kSolid = 15;    // pixels across: the square that the thing's evidence holds whole
  // Where the frame shows the reference's place, and one more shift on, where the other frame shows
  // that part of the thing.
  const cv::Rect seen = area + shift;
  const cv::Rect image({}, frame_y.size());
  const cv::Rect all = (area | seen | (seen + shift)) & image;
  cv::Mat sees(area.size(), CV_8UC1, cv::Scalar(0));
  if (all.empty()) return {sees, std::nullopt};
  // The other frame in the frame's tones, over all that the comparison reads and its reach.
  const int reach = FrameScale(frame_y.size()).length(kReach);
  const cv::Point around(reach, reach);
  const cv::Rect read = cv::Rect(all.tl() - around, all.br() + around) & image;
  const BinnedLuma frame(frame_y(read).clone()), other(other_y(read).clone());
  const cv::Mat toned = brightened(other.full, brightening_curve(other, frame));
  // The camera: first on the binned frames, then to the pixel.
  cv::Mat binned_toned;
  cv::resize(toned, binned_toned, frame.quarter.size(), 0, 0, cv::INTER_AREA);
  const cv::Point coarse = 4 * camera_between(frame.quarter, binned_toned, {}, (reach + 3) / 4);
  const cv::Point camera = camera_between(frame.full, toned, coarse, kFine);
  // The frame's luma at p + shift against the other's in place and one shift on.
  const cv::Rect in_read = area - read.tl();
  const cv::Mat own = at_offset(frame.full, in_read, shift);
  const auto difference_to_other = [&](cv::Point by) {
    cv::Mat d;
    cv::absdiff(own, at_offset(toned, in_read, by + camera), d);
    return blurred(cv::Mat1f(d), kMeanWindow);
  };
  const cv::Mat1f in_place = difference_to_other(shift);
  // The thing's motion on to the other frame is the shift, as found to a few pixels: it is found
  // again to the pixel where the two frames differ in place, first on the frames binned by two.
  const cv::Mat moved = in_place > kMoved;
  if (cv::countNonZero(moved) == 0) return {sees, std::nullopt};
  cv::Mat own_binned, toned_binned, moved_binned;
  cv::resize(own, own_binned, {}, 0.5, 0.5, cv::INTER_AREA);
  cv::resize(toned, toned_binned, {}, 0.5, 0.5, cv::INTER_AREA);
  cv::resize(moved, moved_binned, own_binned.size(), 0, 0, cv::INTER_NEAREST);
  const cv::Rect in_read_binned(in_read.tl() / 2, own_binned.size());
  const cv::Point from = shift + shift + camera;
  const cv::Point coarse_on =
      2 * best_offset(own_binned, toned_binned, in_read_binned, moved_binned, from / 2, kOnward);
  const cv::Point onward = best_offset(own, toned, in_read, moved, coarse_on, 1) - shift - camera;
  const cv::Mat1f one_on = difference_to_other(shift + onward);
  // Only where all that it reads lies within the read part does the comparison say anything.
  const cv::Rect whole({}, read.size());
  const cv::Rect known =
      (whole - shift) & (whole - shift - camera) & (whole - shift - onward - camera) & in_read;
  if (known.empty()) return {sees, shift + onward};
  const cv::Rect at = known - in_read.tl();
  cv::Mat(clearly_closer(one_on(at), in_place(at)) & (one_on(at) < kSame)).copyTo(sees(at));
  // The thing's evidence is solid; specks and thin rims agree by chance. And the window takes it
  // out past the thing's rim by half its width, where the frame shows the ground.
  const int side = FrameScale(frame_y.size()).odd(kSolid);
  cv::morphologyEx(sees, sees, cv::MORPH_OPEN,
                   cv::getStructuringElement(cv::MORPH_RECT, {side, side}));
  cv::erode(sees, sees, cv::getStructuringElement(cv::MORPH_RECT, {kMeanWindow, kMeanWindow}));
  return {sees, shift + onward};
}

}  // namespace qohdr::zoom
