#include "align/zoom/other_darker_frame.h"

#include <algorithm>
#include <cstdlib>
#include <opencv2/imgproc.hpp>
#include <utility>
#include <vector>

#include "align/exposures.h"
#include "align/yuv_planes.h"
#include "align/zoom/best_offset.h"
#include "align/zoom/image_steps.h"
#include "image/boxes.h"
#include "image/clipped.h"
#include "image/components.h"
#include "image/frame_scale.h"
#include "neon/color.h"
#include "support/thread_pool.h"

namespace qohdr::zoom {
namespace {

// Pixels across the square that a thing's part, as the two darker frames tell it, holds whole:
// specks and thin rims agree or differ by chance.
constexpr int kSolid = 15;
// Each frame's difference about a pixel, which tells along the thing's rim where it agrees.
constexpr int kNearWindow = 3;  // pixels across

// The whole-pixel shift within `reach` of `about` that takes `other` best onto `frame`, both of one
// size, over the part of the frame that every shift keeps within it.
cv::Point camera_between(const cv::Mat& frame, const cv::Mat& other, cv::Point about, int reach) {
  const int margin_x = std::abs(about.x) + reach, margin_y = std::abs(about.y) + reach;
  const cv::Rect inner(margin_x, margin_y, frame.cols - 2 * margin_x, frame.rows - 2 * margin_y);
  if (inner.width <= 0 || inner.height <= 0) return about;
  return best_offset(frame(inner), other, inner, cv::Mat(), about, reach);
}

// The pair's other frame over `all` of the region and the camera's reach around it, brought to the
// frame's tones, and the whole-pixel shift that takes it to the frame's camera: first found on the
// binned frames, then to the pixel.
struct OtherInTheFramesTones {
  OtherInTheFramesTones(const DarkerPair& frames, cv::Rect all)
      : read(read_around(all, frames.frame.size())),
        frame(frames.frame(read).clone()),
        toned(brightened(frames.other(read), frames.curve())),
        camera(camera_of(frame, toned, FrameScale(frames.frame.size()).length(kReach))) {}

  static constexpr int kReach = 16;  // luma pixels of the camera's shift between the two frames
  static constexpr int kFine = 2;    // luma pixels about the binned shift, searched at full size

  const cv::Rect read;  // of the region
  const BinnedLuma frame;
  const cv::Mat toned;     // the other frame over `read`, in the frame's tones
  const cv::Point camera;  // the other's pixel that shows the frame's pixel p lies at p + camera

 private:
  static cv::Rect read_around(cv::Rect all, cv::Size image) {
    return grown_within(all, FrameScale(image).length(kReach), image);
  }
  static cv::Point camera_of(const BinnedLuma& frame, const cv::Mat& toned, int reach) {
    cv::Mat binned_toned;
    cv::resize(toned, binned_toned, frame.quarter.size(), 0, 0, cv::INTER_AREA);
    const cv::Point coarse = 4 * camera_between(frame.quarter, binned_toned, {}, (reach + 3) / 4);
    return camera_between(frame.full, toned, coarse, kFine);
  }
};

// Where the frame of luma `y` and chroma `uv`, over `blocks`, whole chroma blocks, clips a colour
// channel. The luma of a clipped colour falls short of its light, so no tone curve brings a darker
// frame to the frame there: the two differ in place over still ground, and along a gradient of
// light a shift matches the clipped tones as a motion would.
cv::Mat clipped_in_a_channel(const cv::Mat& y, const cv::Mat& uv, cv::Rect blocks) {
  const cv::Mat bgr = yuv2bgr_neon(y(blocks), uv(chroma_region(blocks)));
  cv::Mat brightest;
  cv::reduce(bgr.reshape(1, bgr.total()), brightest, 1, cv::REDUCE_MAX);
  return brightest.reshape(1, bgr.rows) >= kClippedLevel;
}

// Clears `differ` (CV_8UC1 of the frame's size) where the frame of luma `y` and chroma `uv` clips a
// colour channel (clipped_in_a_channel()), and within the square `side` pixels across about there.
// The frame is read only about where `differ` is set.
void clear_near_a_clipped_channel(cv::Mat& differ, const cv::Mat& y, const cv::Mat& uv, int side) {
  const int reach = side / 2 + 1;
  const cv::Rect box = cv::boundingRect(differ);
  const cv::Rect near = on_whole_blocks(grown(box, reach)) & cv::Rect({}, y.size() / 2 * 2);
  if (box.empty() || near.empty()) return;
  cv::Mat near_clipped;
  cv::dilate(clipped_in_a_channel(y, uv, near), near_clipped,
             cv::getStructuringElement(cv::MORPH_RECT, {side, side}));
  differ(near) &= ~near_clipped;
}

// The share of the place that a darker frame's thing leads back to over which the reference must
// be white: it is held only where the reference's white hides it.
constexpr double kMostlyWhite = 0.5;

// The reference's place of the frame's `thing`, found over the part of the frame (`frame`, its
// luma) from `corner` on, which moved by `shift` from the other darker frame on to it. The
// reference was taken before both darker frames, and the thing moved on by the shift at each step;
// or between them, and the frame shows it half the shift back from there. Its place is where the
// one of those motions leads back to over which the reference (`reference_y`) is the whiter. Where
// the reference clips the ground around as well, it is white over both, and it tells the thing only
// where its white stands out of a ground that it would show darker: where the frame, in the
// reference's tones, shows a plainly darker ground there, as legs that the thing stood before. The
// place over which more of that white stands is held, where it plainly is more. None where the
// reference is white over neither. `takes`, in the frame's pixels, holds the frame's take of the
// thing whole, and is led back with it.
std::optional<MovedThing> led_back_to_the_reference(const BinnedLuma& frame,
                                                    const cv::Mat& reference_y, const Region& thing,
                                                    cv::Point corner, cv::Point shift,
                                                    cv::Rect takes) {
  constexpr int kPlainlyDarker = 24;    // levels below the clip, in the reference's tones
  constexpr double kPlainlyMore = 0.1;  // of the thing's pixels
  const cv::Rect image({}, frame.full.size());
  const cv::Mat pixels = thing.mask(thing.box);
  struct Place {
    cv::Point2f motion;
    cv::Rect origin;
    bool between;
    double white, standing_out;
  };
  std::vector<Place> places_back;
  cv::Mat to_reference_tones;  // the curve that brightens the frame to the reference, fitted once
  for (const bool between : {false, true}) {
    const cv::Point2f motion = between ? -0.5f * cv::Point2f(shift) : cv::Point2f(shift);
    const cv::Rect origin = thing.box + corner - cv::Point(cvRound(motion.x), cvRound(motion.y));
    if ((origin & image) != origin) continue;
    const cv::Mat white_there = (reference_y(origin) >= kClippedLevel) & pixels;
    const double white = static_cast<double>(cv::countNonZero(white_there)) / thing.area;
    if (white < kMostlyWhite) continue;
    if (to_reference_tones.empty()) {
      to_reference_tones = brightening_curve(frame, BinnedLuma(reference_y));
    }
    const cv::Mat darker_ground =
        brightened(frame.full(origin), to_reference_tones) < kClippedLevel - kPlainlyDarker;
    const double standing_out =
        static_cast<double>(cv::countNonZero(white_there & darker_ground)) / thing.area;
    places_back.push_back({motion, origin, between, white, standing_out});
  }
  if (places_back.empty()) return {};
  const Place* held = &places_back.front();
  for (const Place& place : places_back) {
    const bool stands_out = place.standing_out > held->standing_out + kPlainlyMore;
    const bool as_much = place.standing_out >= held->standing_out - kPlainlyMore;
    if (stands_out || (as_much && place.white > held->white)) held = &place;
  }
  // At level 1, as the search of the flow's long vectors gives a thing.
  const auto in_level1 = [](cv::Rect luma) { return cv::Rect(luma.tl() / 2, luma.size() / 2); };
  const cv::Rect shown = in_level1(held->origin);
  cv::Mat level1;
  cv::resize(pixels, level1, shown.size(), 0, 0, cv::INTER_NEAREST);
  const cv::Point back(cvRound(held->motion.x), cvRound(held->motion.y));
  MovedThing led{held->motion / 2, shown, level1, shown.tl(), {}, held->between};
  led.whole = in_level1((takes - back) & image);
  return led;
}

// The pair's chroma over `read` of the region, at each luma pixel, as offsets from grey: the
// frame's as it is, and the other's brightened as its luma was to `toned`, since a darker view of
// one colour has its offsets from grey in the ratio of its luma. Empty where no chroma is given.
struct HueOfThePair {
  HueOfThePair(const ChromaPair& chroma, const DarkerPair& frames, cv::Rect read,
               const cv::Mat& toned) {
    if (chroma.frame.empty() || chroma.other.empty()) return;
    frame = offsets_from_grey(chroma.frame, read);
    cv::Mat1f gain;
    cv::divide(cv::Mat1f(toned), cv::max(cv::Mat1f(frames.other(read)), 1.0f), gain);
    std::vector<cv::Mat1f> channels;
    cv::split(offsets_from_grey(chroma.other, read), channels);
    for (cv::Mat1f& channel : channels) channel = channel.mul(gain);
    cv::merge(channels, other);
  }
  bool empty() const { return frame.empty(); }

  cv::Mat frame, other;  // CV_32FC2 of the read part's size

 private:
  static cv::Mat offsets_from_grey(const cv::Mat& uv, cv::Rect read) {
    const cv::Rect blocks = on_whole_blocks(read);
    cv::Mat full;
    cv::resize(uv(chroma_region(blocks)), full, blocks.size(), 0, 0, cv::INTER_LINEAR);
    cv::Mat offsets;
    full.convertTo(offsets, CV_32FC2, 1.0, -128.0);
    return offsets(read - blocks.tl()).clone();
  }
};

// The frame's view of its thing over `area`, at the reference's place moved by `shift`, against
// the other darker frame's, brought to the frame's tones and camera over `all` of the region
// (OtherInTheFramesTones): in luma, and in hue where both frames' chroma is given.
struct ViewsOfTheThing {
  ViewsOfTheThing(const DarkerPair& frames, cv::Rect area, cv::Rect all, cv::Point shift,
                  const ChromaPair& chroma)
      : other(frames, all),
        area(area),
        shift(shift),
        in_read(area - other.read.tl()),
        own(at_offset(other.frame.full, in_read, shift)),
        hue(chroma, frames, other.read, other.toned),
        in_place(difference_to_other(shift)),
        hue_in_place(hue.empty() ? cv::Mat1f() : hue_difference_to_other(shift)),
        moved(in_place > kChangedMean) {}

  // The mean difference about each pixel of the area between the frame's view and the other's
  // moved by `by`, in luma.
  cv::Mat1f difference_to_other(cv::Point by) const {
    cv::Mat d;
    cv::absdiff(own, at_offset(other.toned, in_read, by + other.camera), d);
    return blurred(cv::Mat1f(d), kMeanWindow);
  }
  // The same in hue, the two channels' differences summed; only where `hue` is given.
  cv::Mat1f hue_difference_to_other(cv::Point by) const {
    cv::Mat apart;
    cv::absdiff(at_offset(hue.frame, in_read, shift),
                at_offset(hue.other, in_read, by + other.camera), apart);
    cv::Mat1f summed;
    cv::transform(apart, summed, cv::Matx12f(1, 1));
    return blurred(summed, kMeanWindow);
  }

  const OtherInTheFramesTones other;
  const cv::Rect area;
  const cv::Point shift;
  const cv::Rect in_read;  // the area, in the part read
  const cv::Mat own;       // the frame's luma at p + shift
  const HueOfThePair hue;
  const cv::Mat1f in_place, hue_in_place;  // against the other's in place
  const cv::Mat moved;                     // where the two differ in place
};

// The frame's view, the other's and where the two differ in place, binned by two, on which the
// thing's motion on to the other frame is first found.
struct BinnedViews {
  explicit BinnedViews(const ViewsOfTheThing& views) {
    cv::resize(views.own, own, {}, 0.5, 0.5, cv::INTER_AREA);
    cv::resize(views.other.toned, toned, {}, 0.5, 0.5, cv::INTER_AREA);
    cv::resize(views.moved, moved, own.size(), 0, 0, cv::INTER_NEAREST);
    in_read = cv::Rect(views.in_read.tl() / 2, own.size());
  }
  cv::Mat own, toned, moved;
  cv::Rect in_read;
};

// What the frame's thing agrees with the other's over, searched from `others_place` on: the part
// seen, the thing's motion on to there, and of the pixels where the two differ in place, those
// that agree clearly better there.
struct Seen {
  cv::Mat part;
  cv::Point moved_to;
  int closer = 0;
};
Seen seen_from(const ViewsOfTheThing& views, const BinnedViews& binned, cv::Point others_place,
               int side) {
  // Levels of mean difference within which the two frames show the same part of the thing: the
  // grain of both, the darker's brightened by the curve, and what the curve leaves of their tones.
  // Two places of a ground whose texture is faint differ by more; a flat one agrees anywhere, and
  // as well in place, which the frame's thing does not.
  constexpr float kSame = 4;
  // Levels of mean chroma difference, the two channels' summed, within which the two frames show
  // one hue, and beyond which they plainly show two: two views of one hue differ by about three,
  // the grain of both frames' chroma.
  constexpr float kSameHue = 5;
  constexpr float kHueApart = 6;
  // Levels of mean chroma difference within which the two frames show one hue across a crack or a
  // spot on the thing: the grain's, and as far again.
  constexpr float kNearlySameHue = 10;
  constexpr int kOnward = 3;  // pixels, binned by two, of the thing's motion on about the shift
  const cv::Mat& own = views.own;
  const cv::Mat& toned = views.other.toned;
  const cv::Point camera = views.other.camera, shift = views.shift;
  const cv::Rect& in_read = views.in_read;
  const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, {side, side});
  Seen seen{cv::Mat(views.area.size(), CV_8UC1, cv::Scalar(0)), {}};
  cv::Mat& part = seen.part;
  // The thing's motion on to the other frame is `others_place`, as found to a few pixels: it is
  // found again to the pixel where the two frames differ in place, first binned by two.
  const cv::Point from = others_place + camera;
  const cv::Point coarse_on =
      2 * best_offset(binned.own, binned.toned, binned.in_read, binned.moved, from / 2, kOnward);
  const cv::Point onward =
      best_offset(own, toned, in_read, views.moved, coarse_on, 1) - shift - camera;
  seen.moved_to = shift + onward;
  const cv::Mat1f one_on = views.difference_to_other(shift + onward);
  // Only where all that it reads lies within the read part does the comparison say anything.
  const cv::Rect whole({}, views.other.read.size());
  const cv::Rect known =
      (whole - shift) & (whole - shift - camera) & (whole - shift - onward - camera) & in_read;
  if (known.empty()) return seen;
  const cv::Rect at = known - in_read.tl();
  const cv::Mat agrees_one_on = one_on(at) < kSame;
  const cv::Mat closer = clearly_closer(one_on(at), views.in_place(at));
  seen.closer = cv::countNonZero(closer & views.moved(at));
  cv::Mat(closer & agrees_one_on).copyTo(part(at));
  // A flat thing may have the luma of the ground that the other frame shows in place, and the
  // grain of a textured one keeps its two views from agreeing so closely in luma, but its hue
  // still tells it: the part that differs from the other frame in place plainly beyond the
  // chroma's grain, and agrees with it one shift on in hue, and in luma within a change, is on
  // the thing as well.
  cv::Mat bridgeable = agrees_one_on;
  if (!views.hue.empty()) {
    const cv::Mat1f hue_one_on = views.hue_difference_to_other(shift + onward);
    const cv::Mat apart_in_place = views.hue_in_place(at) > kHueApart;
    const cv::Mat within_a_change = one_on(at) <= kChangedMean;
    part(at) |= apart_in_place & (hue_one_on(at) < kSameHue) & within_a_change;
    // A crack or a spot that both frames show on the thing, as it turns a little, takes their
    // two views of it further apart than the grain, in luma and in hue, and so breaks that
    // evidence along it; but in hue no nearer the ground's.
    bridgeable =
        agrees_one_on | (apart_in_place & (hue_one_on(at) <= kNearlySameHue) & within_a_change);
  }
  // Where the thing's part and the ground that the other frame shows in place are alike in tone,
  // they differ there by little more than their grain, and what agrees plainly better one shift
  // on falls apart into specks. Gaps that the square bridges between such evidence are the
  // thing's where the frames agree one shift on as closely as over the rest of it, or in hue
  // nearly so: otherwise the slice between a crack and the thing's rim, narrower than the
  // square, falls to the opening below.
  cv::Mat bridged;
  cv::morphologyEx(part, bridged, cv::MORPH_CLOSE, square);
  part(at) |= bridged(at) & bridgeable;
  // The thing's evidence is solid; specks and thin rims agree by chance. And the window takes it
  // out past the thing's rim by half its width, where the frame shows the ground.
  cv::morphologyEx(part, part, cv::MORPH_OPEN, square);
  cv::erode(part, part, cv::getStructuringElement(cv::MORPH_RECT, {kMeanWindow, kMeanWindow}));
  // So the evidence ends short of the thing's rim, by the window's reach and the erosion's, and
  // further where the frame's flat thing lies over the other's own in place, where the two agree
  // too: the fill took that band for ground, and a pale disc kept a straight-edged band of sand
  // inside its rim. Beside the evidence, the thing's part agrees one shift on pixel by pixel,
  // whatever its texture, where still ground shows two of its places, which a textured ground
  // does not match; and a flat thing shows there what the frame shows in place, its own flat
  // thing at its old place, where a ring of ground past the rim shows ground against the
  // frame's thing. A part near the evidence that agrees so closely both ways, reached from it,
  // is the thing's too, as far as the square and the window carried the evidence in.
  const int reach = 2 * side + 3;  // pixels across
  cv::Mat near_one_on;
  cv::absdiff(own, at_offset(toned, in_read, shift + onward + camera), near_one_on);
  cv::Mat across_the_shift;
  cv::absdiff(own, at_offset(views.other.frame.full, in_read, {}), across_the_shift);
  const cv::Mat agrees_closely = (blurred(cv::Mat1f(near_one_on), kNearWindow)(at) < kSame) &
                                 (blurred(cv::Mat1f(across_the_shift), kNearWindow)(at) < kSame);
  cv::Mat beside(part.size(), CV_8UC1, cv::Scalar(0));
  cv::Mat(agrees_closely & widened_by_ellipse(part, reach)(at)).copyTo(beside(at));
  part |= regions_touching(part | beside, part);
  return seen;
}

}  // namespace

const cv::Mat& DarkerPair::curve() const {
  if (curve_.empty()) curve_ = brightening_curve(BinnedLuma(other), BinnedLuma(frame));
  return curve_;
}

OtherDarkerView thing_as_the_other_darker_frame_sees_it(const DarkerPair& frames, cv::Rect area,
                                                        cv::Point shift,
                                                        std::optional<bool> reference_between,
                                                        const ChromaPair& chroma) {
  // Where the frame shows the reference's place, and where the other frame may show that part of
  // the thing: one more shift on, where the reference came before both darker frames, or a shift
  // back from the reference's place, where it came between them. An order that nothing told is
  // searched both ways.
  const cv::Rect shown = area + shift;
  std::vector<cv::Point> others_places;
  if (reference_between != true) others_places.push_back(shift + shift);
  if (reference_between != false) others_places.push_back(-shift);
  cv::Rect all = area | shown;
  for (const cv::Point place : others_places) all |= area + place;
  all &= cv::Rect({}, frames.frame.size());
  cv::Mat sees(area.size(), CV_8UC1, cv::Scalar(0));
  if (all.empty()) return {sees, std::nullopt};
  const ViewsOfTheThing views(frames, area, all, shift, chroma);
  const cv::Point camera = views.other.camera;
  const int moved_pixels = cv::countNonZero(views.moved);
  if (moved_pixels == 0) return {sees, std::nullopt, camera};
  const BinnedViews binned(views);
  const int side = FrameScale(frames.frame.size()).odd(kSolid);
  // The place where the other frame shows more of the thing is held. It shows it there as that
  // solid evidence, or, in a pair whose brightened grain keeps any two views from agreeing so
  // closely, as most of what differs in place agreeing clearly better there. Where it shows
  // neither, the best match there is some ground's, and tells no motion. The places are searched
  // side by side, each into its own view, and compared in their order.
  std::vector<Seen> seen(others_places.size());
  run_side_by_side(static_cast<int>(others_places.size()),
                   [&](int k) { seen[k] = seen_from(views, binned, others_places[k], side); });
  std::optional<Seen> held;
  int held_count = -1;
  for (Seen& place : seen) {
    const int count = cv::countNonZero(place.part);
    if (count > held_count || (count == held_count && place.closer > held->closer)) {
      held = std::move(place);
      held_count = count;
    }
  }
  if (held_count == 0 && 2 * held->closer < moved_pixels) return {sees, std::nullopt, camera};
  return {held->part, held->moved_to, camera};
}

double share_the_other_darker_frame_moved_on(const DarkerPair& frames, const MovedThing& thing) {
  // The thing's pixels, measured at level 1 where the reference shows it, at the frame's place.
  const cv::Point shift = thing.luma_shift();
  const cv::Rect image({}, frames.frame.size());
  const cv::Rect placed = thing.luma_box() + shift;
  const cv::Rect at = placed & image;
  if (at.empty()) return 0;
  cv::Mat pixels;
  cv::resize(thing.pixels, pixels, placed.size(), 0, 0, cv::INTER_NEAREST);
  const cv::Mat counted = pixels(at - placed.tl());
  const int count = cv::countNonZero(counted);
  if (count == 0) return 0;
  const OtherInTheFramesTones other(frames, at);
  const cv::Rect in_read = at - other.read.tl();
  cv::Mat difference;
  cv::absdiff(other.frame.full(in_read), at_offset(other.toned, in_read, other.camera), difference);
  const cv::Mat moved = changed_in_mean(difference);
  return static_cast<double>(cv::countNonZero(moved & counted)) / count;
}

bool borne_out_by_the_other_darker_frame(const DarkerPair& frames, const MovedThing& thing,
                                         const std::optional<MovedThing>& shown) {
  constexpr double kLeastMovedOn = 0.2;  // of the thing's pixels
  const double moved_on = share_the_other_darker_frame_moved_on(frames, thing);
  if (moved_on < kLeastMovedOn) return false;
  if (!shown || keeps_the_chains_pace(thing.motion + shown->step_on_to_the_other(shown->motion),
                                      thing.motion)) {
    return true;
  }
  return moved_on * cv::countNonZero(thing.pixels) >= cv::countNonZero(shown->pixels);
}

std::optional<MovedThing> thing_one_shift_on(const DarkerPair& frames, const cv::Mat& reference_y,
                                             const cv::Mat& frame_uv) {
  constexpr int kCoarse = 8;        // luma pixels of a pixel of the first search
  constexpr int kFarthest = 320;    // luma pixels of the farthest shift searched
  constexpr int kFewest = 96 * 96;  // luma pixels of the smallest thing
  const cv::Mat& frame_y = frames.frame;
  const FrameScale scale(frame_y.size());
  // A thing is held only over the reference's white, so without enough of it there is none.
  const int white_pixels = cv::countNonZero(reference_y >= kClippedLevel);
  if (white_pixels < kMostlyWhite * scale.area(kFewest)) return {};
  const cv::Rect image({}, frame_y.size());
  const OtherInTheFramesTones other(frames, image);
  const cv::Mat& frame = other.frame.full;
  const cv::Mat toned = at_offset(other.toned, image - other.read.tl(), other.camera);
  const int side = scale.odd(kSolid);
  // Where, over the part `over` of the frame, the other moved by `by` agrees with it, or differs.
  // The mask is the whole frame's but along the part's sides within the frame, as far as the
  // window reaches and twice as far as the square does.
  const auto agreeing = [&](cv::Point by, bool agree, cv::Rect over) {
    cv::Mat difference;
    cv::absdiff(frame(over), at_offset(toned, over, by), difference);
    cv::Mat mask = changed_in_mean(difference);
    if (agree) cv::bitwise_not(mask, mask);
    cv::morphologyEx(mask, mask, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_RECT, {side, side}));
    return mask;
  };
  // Where the frames differ in place: the frame's thing and the other's, at two places or one. Not
  // where the frame clips a colour channel, nor within the reach of the window and the square from
  // there.
  cv::Mat differ = agreeing({}, false, image);
  if (!frame_uv.empty())
    clear_near_a_clipped_channel(differ, frame_y, frame_uv, kMeanWindow + side);
  const std::vector<Region> places = largest_regions(differ, 2);
  if (places.empty()) return {};
  cv::Mat moved = places.front().mask.clone();
  for (const Region& place : places) moved |= place.mask;
  const cv::Rect box = cv::boundingRect(moved);
  // Where they differ in place lies the frame's thing, or the other's, or both: a thing alike in
  // tone to the ground that the other frame shows at its place differs from it by little there.
  // So the shift is searched both ways over all that differs, the frame onto the other and the
  // other onto the frame, each first at an eighth of the size and then to the pixel, and the way
  // whose thing agrees one shift on over more of what differs is held.
  cv::Mat small_frame, small_toned, small_moved;
  cv::resize(frame, small_frame, {}, 1.0 / kCoarse, 1.0 / kCoarse, cv::INTER_AREA);
  cv::resize(toned, small_toned, small_frame.size(), 0, 0, cv::INTER_AREA);
  cv::resize(moved, small_moved, small_frame.size(), 0, 0, cv::INTER_NEAREST);
  const cv::Rect small_box =
      cv::Rect(box.tl() / kCoarse, box.br() / kCoarse) & cv::Rect({}, small_frame.size());
  if (small_box.empty()) return {};
  const auto offset_onto = [&](const cv::Mat& small_own, const cv::Mat& small_onto,
                               const cv::Mat& own, const cv::Mat& onto) {
    const cv::Point coarse =
        best_offset(small_own(small_box), small_onto, small_box, small_moved(small_box), {},
                    scale.length(kFarthest) / kCoarse, /*moves=*/true);
    return best_offset(own(box), onto, box, moved(box), kCoarse * coarse, kCoarse);
  };
  // The frame's thing after the shift, and what the frames are compared over about it: its pixels
  // lie where the frames differ, or one shift before where the other's do. The thing lies within
  // the box, or the box one shift back, so the frames are compared only about that.
  struct Way {
    cv::Point shift;
    cv::Rect around;
    std::optional<Region> thing;
  };
  const int reach = kMeanWindow / 2 + 2 * (side / 2);
  const auto way = [&](cv::Point shift, cv::Point differs_at) {
    const cv::Rect at = box - differs_at;
    const cv::Rect around = grown(at, reach) & image;
    if (around.empty()) return Way{shift, around, std::nullopt};
    return Way{
        shift, around,
        largest_region(agreeing(shift, true, around) & at_offset(moved, around, differs_at))};
  };
  const Way frames_own = way(offset_onto(small_frame, small_toned, frame, toned), {});
  const cv::Point back = -offset_onto(small_toned, small_frame, toned, frame);
  const Way others = way(back, back);
  const auto area_of = [](const Way& w) { return w.thing ? w.thing->area : 0; };
  const Way& held = area_of(others) > area_of(frames_own) ? others : frames_own;
  const cv::Point shift = held.shift;
  const cv::Rect& around = held.around;
  const std::optional<Region>& thing = held.thing;
  if (!thing || thing->area < scale.area(kFewest)) return {};
  // Where the two frames differ in place lie the ends of both takes of the thing, which between
  // them span its whole length along the shift, however plain the thing is where they overlap: the
  // frame's take lies within the box of that and the box one shift back, where the other's does.
  // The part told lies at one end of the thing or the other, and the rest is taken from there as
  // far as two shifts reach, not over a frame that differs all over.
  const int step = 2 * std::max(std::abs(shift.x), std::abs(shift.y));
  const cv::Rect told = thing->box + around.tl();
  const cv::Rect near = grown(told, step);
  return led_back_to_the_reference(other.frame, reference_y, *thing, around.tl(), shift,
                                   box & (box - shift) & near);
}

}  // namespace qohdr::zoom
