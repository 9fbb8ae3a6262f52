#include "align/zoom/cut_out.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <utility>
#include <vector>

#include "align/flow/flow.h"
#include "align/zoom/hidden_fill.h"
#include "align/zoom/hue_lost.h"
#include "align/zoom/image_steps.h"
#include "align/zoom/other_darker_frame.h"
#include "image/boxes.h"
#include "image/cell_map.h"
#include "image/components.h"
#include "image/frame_scale.h"
#include "neon/color.h"
#include "neon/nv12.h"
#include "support/thread_pool.h"

namespace qohdr::zoom {
namespace {

// A thing that moved less than its own width overlaps its old place, and what agrees better after
// it is one region: the thing where the target shows it, and beside it the frame's own thing at its
// old place, in the target's white. That white is the old place when most of it, moved back by the
// shift, lies within the region and its holes where the target is not clipped, on the thing; the
// thing is then the rest, and the outline does not grow from its old place along a clipped sky. The
// old place beside the thing is as large as the thing's part beside it; white specks on a thing
// over nearly clipped ground are not it. A white rim about a thing that stands alone comes from
// the thing on one side only, and a clipped part of the thing itself from beside it; either stays.
Region without_its_old_place(Region region, const cv::Mat& white, cv::Point shift) {
  constexpr double kOnTheThing = 0.75;  // of the white's pixels
  constexpr double kAsLarge = 0.5;      // of the rest's pixels, that the white holds at least
  const cv::Mat old_place = region.mask & white;
  const int pixels = cv::countNonZero(old_place);
  if (pixels == region.area || pixels < kAsLarge * (region.area - pixels)) return region;
  const cv::Mat thing = (region.mask | holes_of(region.mask)) & ~white;
  if (cv::countNonZero(shifted(old_place, -shift) & thing) < kOnTheThing * pixels) return region;
  auto rest = largest_region(region.mask & ~white);
  return rest ? std::move(*rest) : std::move(region);
}

// The thing among `regions` of what agrees better after it, largest first. Where the target is
// clipped, the frame's own thing at its old place agrees after the thing's motion as well as the
// thing does where the target shows it: the warp after the thing shows the sky beside it there,
// which the target's white does not gainsay. That place is the thing's own region moved by `shift`,
// as large, and may come first; a copy of the sky from beside it would then stand there in the
// thing's shape, while the thing is left where the target shows it. So where the largest region
// lies in the target's white, and another lies where it came from by the shift, mostly where the
// target is not clipped, that one is the thing, however small. The thing's own region may be parted
// where its flat parts agree with what they cover, and only a part of it come among the regions; a
// speck there that agrees by chance takes little into the cut-out and leaves the frame's warp
// after the camera to the deghosting, where the largest, taken for the thing, would put the copy
// of the sky in the picture. `white` marks where the target is clipped, over the regions' mask.
std::optional<Region> thing_among(std::vector<Region> regions, const cv::Mat& white,
                                  cv::Point shift) {
  if (regions.empty()) return {};
  const auto mostly = [](const cv::Mat& part, const Region& of) {
    return 2 * cv::countNonZero(part & of.mask) > of.area;
  };
  if (mostly(white, regions.front())) {
    // The largest region moved back by the shift: where the target shows what lies there.
    const cv::Mat came_from = shifted(regions.front().mask, -shift);
    for (size_t k = 1; k < regions.size(); ++k) {
      if (mostly(came_from, regions[k]) && mostly(~white, regions[k])) {
        return std::move(regions[k]);
      }
    }
  }
  return without_its_old_place(std::move(regions.front()), white, shift);
}

// The median of `values` over the pixels that `mask` marks; 0 where it marks none.
float median_within(const cv::Mat1f& values, const cv::Mat& mask) {
  std::vector<float> within;
  within.reserve(cv::countNonZero(mask));
  for (int y = 0; y < values.rows; ++y) {
    const float* v = values[y];
    const uint8_t* m = mask.ptr<uint8_t>(y);
    for (int x = 0; x < values.cols; ++x) {
      if (m[x]) within.push_back(v[x]);
    }
  }
  if (within.empty()) return 0;
  const auto middle = within.begin() + within.size() / 2;
  std::nth_element(within.begin(), middle, within.end());
  return *middle;
}

// The body of `mask`: what is no thinner than `across`, with its gaps closed first. Where a thing
// overlaps its old place, what agrees better there is speckled, in specks and threads no thicker
// than a limb, and is the thing's.
cv::Mat body_of(const cv::Mat& mask, int across) {
  const cv::Mat closed = narrowed_by_ellipse(widened_by_ellipse(mask, across), across);
  return widened_by_ellipse(narrowed_by_ellipse(closed, across), across) & mask;
}

// The share of a mask's pixels, at least, that its body holds where the mask is not thin.
constexpr double kBody = 0.5;
// Levels of mean difference from the target, at most, by which the frame after the camera misses
// it where the target's tones stand off the curve about an edge, as a haze over a distant slope.
constexpr float kOffTheCurve = 2 * kChangedMean;

// The thing's `body`, widened by the few pixels that the window blurs its rim by, and the hull that
// it sweeps over from its old place, the body moved by the `shift`.
cv::Mat swept_by_the_body(const cv::Mat& body, cv::Point shift) {
  return widened_by_ellipse(body, kRim) | convex_hull_of(body | shifted(body, shift));
}

// The thing's outline without the thin limbs that run out of it along still ground. Where the
// reference's tones about an edge stand off the curve, as a distant mountain's slope that the
// longer exposure veils in a pale haze, the warp after the thing brings the brighter sky from a
// shift away onto that slope, and agrees with the target better there than the frame's own, darker
// slope does: a strip a few pixels high along the ridge, on which the thing's motion is measured
// too, and which joins the thing where it meets it, or as one of its parts. Taken for the thing's,
// it carried a stepped piece of the slope from a shift away into the picture, and the hull a white
// bump into the lake beside it. A rigid thing is one body: what is thinner than `across` and runs
// out of the hull that the body sweeps over from its old place, the body moved by the `shift`, is
// dropped, beyond the few pixels that the window blurs the body's rim by, as long as the body holds
// most of the outline. Within that hull it stays: a thin rim of the thing beside a flat notch in
// it is the thing's, and so is a strip along the ground's edge where the thing went by. So does
// what lies in the target's white `clipped`, which tells nothing of tones off the curve, and over
// which the outline's own steps judge the thing's shape; and what the frame after the camera
// misses by more than a tone off the curve does, by the mean difference `camera_mean`, as a thin
// arc of the thing's rim whose inside agrees after both warps alike. A thing thinner than `across`
// throughout, as a pole, keeps all of it.
cv::Mat without_its_thin_limbs(const cv::Mat& outline, const cv::Mat& clipped,
                               const cv::Mat1f& camera_mean, cv::Point shift, int across) {
  const cv::Mat body = body_of(outline, across);
  if (cv::countNonZero(body) < kBody * cv::countNonZero(outline)) return outline;
  const cv::Mat plainly_missed = camera_mean > kOffTheCurve;
  return outline & (swept_by_the_body(body, shift) | clipped | plainly_missed);
}

// Where the closing of a darker frame's notches may carry its outline: within what the thing
// sweeps (swept_by_the_body()), and wherever the frame after the camera misses the target by more
// than a tone off the curve. The thing is where that frame plainly misses, for the outline also
// holds the strips along a hazy ridge or shore that agree better by chance
// (without_its_thin_limbs()), and the closing joined them and the thing's rim into a block of
// still slope, drawn from a shift away; where the haze clips, the white beside the ridge took it
// in too. A notch of the thing lies within its hull. Everywhere where that frame plainly misses
// less than most of the outline: a faint thing, as red paint on a red door, is missed by no more
// than a tone off the curve over most of itself, and its notches close as the thing's own.
cv::Mat where_its_notches_close(const cv::Mat& outline, const cv::Mat1f& camera_mean,
                                cv::Point shift) {
  const cv::Mat plainly_missed = camera_mean > kOffTheCurve;
  const cv::Mat body = outline & plainly_missed;
  if (cv::countNonZero(body) < kBody * cv::countNonZero(outline)) {
    return cv::Mat(outline.size(), CV_8UC1, cv::Scalar(255));
  }
  return swept_by_the_body(body, shift) | plainly_missed;
}

// Of `regions`, those that may join the thing as its parts: all but those that are thin, lie
// mostly out of the target's white `clipped`, and over which the frame after the camera misses the
// target by no more than a tone off the curve, by the median of `camera_mean`, as such a strip
// along a ridge is where it stands apart from the thing; beside `thing` itself.
std::vector<Region> but_the_thin(const std::vector<Region>& regions, const cv::Mat& thing,
                                 const cv::Mat& clipped, const cv::Mat1f& camera_mean, int across) {
  std::vector<Region> kept;
  for (const Region& region : regions) {
    const bool holds_the_thing = cv::countNonZero(region.mask & thing) > 0;
    const bool in_white = 2 * cv::countNonZero(region.mask & clipped) > region.area;
    const bool plainly_missed = median_within(camera_mean, region.mask) > kOffTheCurve;
    if (holds_the_thing || in_white || plainly_missed ||
        cv::countNonZero(body_of(region.mask, across)) >= kBody * region.area) {
      kept.push_back(region);
    }
  }
  return kept;
}

// Of `regions`, those apart from `thing` that `is_part` takes for parts of it and over which the
// frame after the thing differs from the target, by the median of the mean differences
// `after_thing`, about as little as it does over `own`: joined, a CV_8UC1 mask of their size.
template <typename IsPart>
cv::Mat regions_agreeing_as_well(const cv::Mat& thing, const cv::Mat& own,
                                 const std::vector<Region>& regions, const cv::Mat1f& after_thing,
                                 const IsPart& is_part) {
  constexpr float kAsWell = 1.2f;  // times the median difference over `own`
  cv::Mat joined(own.size(), CV_8UC1, cv::Scalar(0));
  float owns = -1;  // taken once a region is in question
  for (const Region& region : regions) {
    if (cv::countNonZero(region.mask & thing) > 0 || !is_part(region)) continue;
    if (owns < 0) owns = median_within(after_thing, own);
    if (median_within(after_thing, region.mask) <= kAsWell * owns) joined |= region.mask;
  }
  return joined;
}

}  // namespace

cv::Mat with_its_other_parts(const cv::Mat& thing, const std::vector<Region>& regions,
                             const cv::Mat& measured, const cv::Mat& measurable,
                             const cv::Mat& clipped, cv::Point shift,
                             const cv::Mat1f& after_thing) {
  constexpr double kSampled = 0.25;  // of a part's pixels, at least, that could be measured on
  cv::Mat whole = thing.clone();
  if (cv::countNonZero(measured) == 0) return whole;
  const cv::Mat counted = ~clipped & ~shifted(thing, shift);
  const cv::Mat on_the_thing = measured & counted;
  const cv::Mat could_be = measurable.empty() ? cv::Mat() : cv::Mat(measurable & counted);
  whole |= regions_agreeing_as_well(thing, thing, regions, after_thing, [&](const Region& region) {
    const int on = cv::countNonZero(region.mask & on_the_thing);
    const int of = could_be.empty() ? region.area : cv::countNonZero(region.mask & could_be);
    return 2 * on > of && of >= kSampled * region.area;
  });
  return whole;
}

cv::Mat rim_parts_reached(const cv::Mat& outline, const cv::Mat& thing,
                          const std::vector<Region>& regions, const cv::Mat& measured_unclipped,
                          const cv::Mat1f& after_thing) {
  constexpr int kRing = 13;  // pixels across: the flat ring inside a rim that both warps agree on
  const cv::Mat reach = widened_by_ellipse(outline, kRing);
  return regions_agreeing_as_well(thing, outline, regions, after_thing, [&](const Region& region) {
    return cv::countNonZero(region.mask & reach & ~outline) > 0 &&
           2 * cv::countNonZero(region.mask & measured_unclipped) > region.area;
  });
}

namespace {

// A rectangle of level-1 pixels in luma pixels.
cv::Rect in_luma(cv::Rect level1) { return {2 * level1.tl(), 2 * level1.br()}; }

// `level1`, the thing's level-1 pixels from its corner on, at full size over `area`, as far as
// `within` reaches there: a CV_8UC1 mask of the area's size.
cv::Mat level1_over(const MovedThing& thing, const cv::Mat1b& level1, cv::Rect area,
                    cv::Rect within) {
  cv::Mat over(area.size(), CV_8UC1, cv::Scalar(0));
  if (level1.empty()) return over;
  cv::Mat pixels;
  cv::resize(level1, pixels, level1.size() * 2, 0, 0, cv::INTER_NEAREST);
  const cv::Rect at = cv::Rect(2 * thing.corner, pixels.size());
  const cv::Rect common = at & area & within;
  if (common.empty()) return over;
  pixels(common - at.tl()).copyTo(over(common - area.tl()));
  return over;
}

// The pixels of `area` that the thing's motion was measured on, at full size, within where the
// reference shows the thing.
cv::Mat measured_over(const MovedThing& thing, cv::Rect area) {
  return level1_over(thing, thing.pixels, area, in_luma(thing.shown));
}

// The pixels of `area` where the frame changed, at full size, as the search of the thing's motion
// saw it: those its motion could be measured on. Empty where the thing does not say.
cv::Mat measurable_over(const MovedThing& thing, cv::Rect area) {
  if (thing.changed.empty()) return {};
  return level1_over(thing, thing.changed, area, area);
}

// The regions of `gains` over which the frame after the thing differs from the target, by the mean
// differences `after_thing`, on average no more than `slack` levels beyond what the frame after the
// camera differs by, `camera`; and, unless it differs by `better` levels less than that or
// `witnessed` marks most of the region, no more than `most` levels.
cv::Mat gains_no_worse_on_average(const cv::Mat& gains, const cv::Mat1f& after_thing,
                                  const cv::Mat1f& camera, float slack, float most, float better,
                                  const cv::Mat& witnessed) {
  cv::Mat labels, stats, centroids;
  const int count = cv::connectedComponentsWithStats(gains, labels, stats, centroids, 8, CV_32S);
  std::vector<double> worse(count, 0);  // levels summed over a region's pixels
  std::vector<double> left(count, 0);   // levels summed over a region's pixels
  std::vector<int> seen(count, 0);      // pixels of a region that `witnessed` marks
  for (int y = 0; y < labels.rows; ++y) {
    const int* label = labels.ptr<int>(y);
    const float* a = after_thing.ptr<float>(y);
    const float* c = camera.ptr<float>(y);
    const uint8_t* w = witnessed.ptr<uint8_t>(y);
    for (int x = 0; x < labels.cols; ++x) {
      if (!label[x]) continue;
      worse[label[x]] += a[x] - c[x];
      left[label[x]] += a[x];
      if (w[x]) ++seen[label[x]];
    }
  }
  std::vector<uint8_t> kept(count, 0);
  for (int k = 1; k < count; ++k) {
    const int area = stats.at<int>(k, cv::CC_STAT_AREA);
    if (worse[k] <= slack * area &&
        (left[k] <= most * area || worse[k] <= -better * area || 2 * seen[k] > area)) {
      kept[k] = 255;
    }
  }
  return painted_by_label(labels, kept);
}

// The chroma difference of `planes` over `where` (luma pixels, even) from `reference_uv` (CV_8UC2
// of half the size of `where`), in levels of U and V summed, for each luma pixel of `where`: the
// frame's primaries are each brightened by the reference's `curve` first, so that they clip where
// the reference's would, and a 2x2 block's chroma stands for each of its pixels.
cv::Mat1f chroma_difference(const YuvPlanes& planes, cv::Rect where, const cv::Mat& reference_uv,
                            const cv::Mat& curve) {
  cv::Mat uv_difference, apart[2];
  cv::absdiff(brightened_chroma(planes, where, curve), reference_uv, uv_difference);
  cv::split(uv_difference, apart);
  cv::Mat summed, full;
  cv::add(apart[0], apart[1], summed, cv::noArray(), CV_32F);
  cv::resize(summed, full, where.size(), 0, 0, cv::INTER_NEAREST);
  return full;
}

// Where the reference is nearly clipped, its luma cannot tell a clipped bright hue from a pale one,
// as a golden yellow from a cream, and both warps of a darker frame may agree with it alike; its
// chroma still can, once the frame's primaries clip as the reference's do, as far as it keeps its
// hue there. So where both warps agree with the nearly clipped reference in luma, each warp's
// difference from it over `area` (`camera`, `thing`: levels of luma, of the area's size, and their
// means `camera_mean`, `thing_mean`) gains by as much as the warp's chroma misses the reference's
// beyond the other's, as far as the reference keeps its hue: where both show the same nothing
// changes, and where the reference has lost its hue, as on a near white sky or wall, its tint says
// nothing and luma decides: there the warp after the thing shows other ground, whose chroma may
// miss the tint less by chance, and the outline would take blocks of it. Gives the rows of the area
// where pixels were in doubt, beyond which both differences are left as they are; none where no
// pixel was. The gains are whole 32nds of a level, as the reference's kept hue is.
cv::Range compare_chroma_where_nearly_clipped(const TwoWarps& warps, const Target& target,
                                              cv::Rect area, const cv::Mat1f& camera_mean,
                                              const cv::Mat1f& thing_mean, cv::Mat1f& camera,
                                              cv::Mat1f& thing) {
  const cv::Mat undecided = (target.y(area) >= kNearlyClipped) & (camera_mean <= kChangedMean) &
                            (thing_mean <= kChangedMean);
  // Only the rows of 2 x 2 blocks that hold pixels in doubt are compared. They are taken whole:
  // the conversions take a row's last columns by formulas of their own.
  const cv::Rect around = cv::boundingRect(undecided);
  if (around.empty()) return {};
  const cv::Rect blocks = on_whole_blocks(around);
  const cv::Rect doubt(cv::Point(0, blocks.y), cv::Point(area.width, blocks.br().y));
  const cv::Rect part = doubt + area.tl();
  const cv::Mat reference_uv = target.uv(chroma_region(part));
  const cv::Mat1f kept = hue_kept_at(target.y(part), reference_uv);
  const cv::Mat1f camera_chroma =
      chroma_difference(warps.aligned, part, reference_uv, target.curve);
  const cv::Mat1f thing_chroma =
      chroma_difference(warps.followed, part - warps.origin, reference_uv, target.curve);
  const auto beyond = [&](const cv::Mat1f& misses, const cv::Mat1f& other) {
    return cv::Mat1f(cv::Mat1f(cv::max(misses - other, 0)).mul(kept));
  };
  cv::Mat1f camera_part = camera(doubt), thing_part = thing(doubt);
  cv::add(camera_part, beyond(camera_chroma, thing_chroma), camera_part, undecided(doubt));
  cv::add(thing_part, beyond(thing_chroma, camera_chroma), thing_part, undecided(doubt));
  return {doubt.y, doubt.br().y};
}

// Where the target is clipped, the curve that brightens a darker frame takes the frame's levels
// near white to levels near the clip, and a warp that misses the white by some twenty of the
// frame's own levels still agrees with it, brightened. The frame shows that white in its own tones
// where, brightened, it agrees with the target's clip pixel by pixel (`white`), so the frame's
// warps are held up to the mean of that white about each pixel of the target's white: where the
// warp after the camera (`camera`) lies within a changed mean of it and the warp after the thing
// (`thing`) does not, the warp after the thing plainly misses what the frame itself shows of the
// white there. CV_8UC1 masks of their size: where it misses that white, and where it misses it
// darker.
struct MissedWhite {
  cv::Mat misses;
  cv::Mat darker;
};
MissedWhite misses_the_white(const cv::Mat& camera, const cv::Mat& thing, const cv::Mat& white) {
  const cv::Mat1f white_about = mean_over(camera, white, kRim);
  MissedWhite missed{cv::Mat(camera.size(), CV_8UC1, cv::Scalar(0)),
                     cv::Mat(camera.size(), CV_8UC1, cv::Scalar(0))};
  for (int y = 0; y < camera.rows; ++y) {
    const uint8_t* after_camera = camera.ptr<uint8_t>(y);
    const uint8_t* after_thing = thing.ptr<uint8_t>(y);
    const float* white_mean = white_about[y];
    uint8_t* misses = missed.misses.ptr<uint8_t>(y);
    uint8_t* darker = missed.darker.ptr<uint8_t>(y);
    for (int x = 0; x < camera.cols; ++x) {
      const float mean = white_mean[x];
      if (std::isnan(mean)) continue;
      if (std::abs(after_camera[x] - mean) > kChangedMean) continue;
      misses[x] = std::abs(after_thing[x] - mean) > kChangedMean ? 255 : 0;
      darker[x] = after_thing[x] < mean - kChangedMean ? 255 : 0;
    }
  }
  return missed;
}

// The target as a frame's luma is compared with it over `compared`, the area and where the thing
// landed, which alone are brightened: the target's luma, brightened by its curve where the frame is
// the brighter (by its primaries where one of them reaches the clip), and the frame's luma
// brightened by it where the frame is the darker.
class Comparison {
 public:
  Comparison(const Target& target, cv::Rect compared)
      : curve_(target.curve),
        darker_(target.darker),
        compared_(compared),
        bright_(darker_ ? target.y(compared) : brightened_target(target, compared)),
        white_(darker_ || target.uv.empty() ? bright_ : brightened(target.y(compared), curve_)) {}

  // Where the target, so brightened, is clipped over `where` of the compared rectangle. For a
  // brighter frame its luma brightened whole tells its white: the luma of a warm white's primaries,
  // each brightened, stays a few levels short of the clip where the frame shows white, and the
  // outline, told that the target was not white there, left more of the frame's own thing standing
  // at its old place on a white wall.
  cv::Mat clipped_over(cv::Rect where) const {
    return white_(where - compared_.tl()) >= kClippedLevel;
  }

  // Where the target shows no white within the mean's window, over `where`.
  cv::Mat clear_of_white(cv::Rect where) const { return clear_of(kClippedLevel, where); }

  // Where the target shows nothing as bright as `level` within the mean's window, over `where`.
  cv::Mat clear_of(int level, cv::Rect where) const {
    const cv::Mat window = cv::getStructuringElement(cv::MORPH_RECT, {kMeanWindow, kMeanWindow});
    cv::Mat bright_near;
    cv::dilate(white_(where - compared_.tl()) >= level, bright_near, window);
    return ~bright_near;
  }

  // The frame's luma `y` as it is compared with the target.
  cv::Mat as_compared(const cv::Mat& y) const {
    if (!darker_) return y;
    cv::Mat result(y.size(), CV_8UC1);
    in_bands(y.size(), [&](cv::Range rows) {
      brightened(y.rowRange(rows), curve_).copyTo(result.rowRange(rows));
    });
    return result;
  }

  // The luma of `frame`'s primaries over `where`, each compared as above. On a saturated hue one
  // primary alone stands near the curve's knee, where the target's own primary flattens, while the
  // luma lies well below it and is raised by the curve's full slope: compared whole, a darker
  // frame's red cap stood some thirty levels above the target's, still as it was. Without chroma,
  // the luma compared whole.
  cv::Mat primaries_as_compared(const YuvPlanes& frame, cv::Rect where) const {
    if (!darker_ || frame.uv.empty()) return as_compared(frame.y(where));
    const cv::Rect blocks = on_whole_blocks(where);
    return luma_of_brightened_primaries(frame.y(blocks), frame.uv(chroma_region(blocks)),
                                        curve_)(where - blocks.tl())
        .clone();
  }

  // How far `y`, compared as above, lies from the target over `where`, by pixel.
  cv::Mat1f absolute_difference(const cv::Mat& y, cv::Rect where) const {
    const cv::Mat target_part = bright_(where - compared_.tl());
    cv::Mat1f d(where.size());
    in_bands(d.size(), [&](cv::Range rows) {
      cv::Mat1f band = d.rowRange(rows);
      cv::absdiff(y.rowRange(rows), target_part.rowRange(rows), band);
    });
    return d;
  }

 private:
  // The target over `compared`, brightened for a brighter frame: its luma brightened whole, and,
  // where its chroma is given, the luma of its primaries, each brightened, wherever one of them is
  // brightened to the clip. There the frame clips that primary of a saturated hue, as the red of a
  // pink cap, and its luma lies some twenty-five levels below the target's brightened whole, so the
  // whole still cap differed and the outline took a block of it from the warp after the thing.
  // Elsewhere the luma brightened whole stands: the curve is fitted to the luma, and on a colourful
  // wall below the clip the primaries so brightened lie some six levels under what the frame shows,
  // where a chance match of the warp after the thing then agreed as well, and a patch of the wall
  // was taken.
  static cv::Mat brightened_target(const Target& target, cv::Rect compared) {
    cv::Mat whole = brightened(target.y(compared), target.curve);
    if (target.uv.empty()) return whole;
    const cv::Rect blocks = on_whole_blocks(compared);
    const cv::Rect within = compared - blocks.tl();
    const cv::Mat bgr = yuv2bgr_neon(target.y(blocks), target.uv(chroma_region(blocks)));
    const cv::Mat each = brightened(bgr.reshape(1), target.curve).reshape(3);
    cv::Mat brightest;
    cv::reduce(each.reshape(1, each.total()), brightest, 1, cv::REDUCE_MAX);
    const cv::Mat clips = brightest.reshape(1, each.rows)(within) >= kClippedLevel;
    nv12_luma(bgr2yuv_neon(each))(within).copyTo(whole, clips);
    return whole;
  }

  cv::Mat curve_;
  bool darker_;
  cv::Rect compared_;
  cv::Mat bright_;
  cv::Mat white_;
};

// Each warp's difference from the target over the area, by pixel and as a mean over the window,
// and where the warp after the thing is the clearly closer by those means: a CV_8UC1 mask.
struct WarpDifferences {
  cv::Mat1f camera;  // the warp after the camera's
  cv::Mat1f thing;   // the warp after the thing's
  cv::Mat1f camera_mean;
  cv::Mat1f thing_mean;
  cv::Mat closer;
};

// The warps' differences over `area`, as they are compared with the target; `followed_compared`
// is the warp after the thing over it, compared so. They take their luma alone, and their chroma
// too where a darker frame's reference is nearly clipped. There, where the reference keeps a hue,
// the luma is that of the frame's primaries, each compared, wherever the warp after the thing so
// compared agrees with the reference in mean and compared whole does not: brightened whole, a
// bright yellow on the thing stood some twenty levels above the reference's, where each primary
// brightened lands on it, as far off as the ground that the warp after the camera showed there,
// and with both warps changed the chroma was never compared, and the outline left that part of the
// thing to the ground. Elsewhere the luma compared whole stands, as on a hued rim beside the thing.
WarpDifferences differences_of_the_warps(const TwoWarps& warps, const Target& target,
                                         const Comparison& comparison, cv::Rect area,
                                         const cv::Mat& followed_compared) {
  constexpr float kKeepsAHue = 0.5f;  // of the hue that the reference's chroma tells
  WarpDifferences d;
  d.camera = comparison.absolute_difference(comparison.as_compared(warps.aligned.y(area)), area);
  d.thing = comparison.absolute_difference(followed_compared, area);
  if (target.darker && !target.uv.empty()) {
    const cv::Rect blocks = on_whole_blocks(area);
    const cv::Mat1f kept = hue_kept_at(target.y(blocks), target.uv(chroma_region(blocks)));
    const cv::Mat hued =
        (target.y(area) >= kNearlyClipped) & (kept(area - blocks.tl()) > kKeepsAHue);
    if (cv::countNonZero(hued) > 0) {
      const cv::Rect followed_area = area - warps.origin;
      const cv::Mat1f camera_by_primaries = comparison.absolute_difference(
          comparison.primaries_as_compared(warps.aligned, area), area);
      const cv::Mat1f thing_by_primaries = comparison.absolute_difference(
          comparison.primaries_as_compared(warps.followed, followed_area), area);
      const cv::Mat own_hue = hued & (blurred(d.thing, kMeanWindow) > kChangedMean) &
                              (blurred(thing_by_primaries, kMeanWindow) <= kChangedMean);
      camera_by_primaries.copyTo(d.camera, own_hue);
      thing_by_primaries.copyTo(d.thing, own_hue);
    }
  }
  d.camera_mean = blurred(d.camera, kMeanWindow);
  d.thing_mean = blurred(d.thing, kMeanWindow);
  if (target.darker && !target.uv.empty()) {
    const cv::Range compared = compare_chroma_where_nearly_clipped(
        warps, target, area, d.camera_mean, d.thing_mean, d.camera, d.thing);
    blur_again_over(d.camera, kMeanWindow, compared, d.camera_mean);
    blur_again_over(d.thing, kMeanWindow, compared, d.thing_mean);
  }
  d.closer.create(area.size(), CV_8UC1);
  in_bands(d.closer.size(), [&](cv::Range rows) {
    const cv::Mat1f c = d.camera_mean.rowRange(rows);
    const cv::Mat1f a = d.thing_mean.rowRange(rows);
    clearly_closer(a, c).copyTo(d.closer.rowRange(rows));
  });
  return d;
}

// Gaps in what changed up to this wide are closed. A thing's flat parts, which may agree with what
// they cover, span more pixels of a larger frame, and so do the breaks that they leave in its rim,
// as where its tone runs into the ground beside it. The closing also bridges still background
// between the thing's old place and what changed there by chance, which the outline then takes
// where the warp after the thing agrees by chance: so it grows with the frame only where the fill
// trims those gains. The widening makes up for the window, as wide at any size.
constexpr int kFilled = 31;  // pixels, in a frame of 2048 x 1536
constexpr int kWidened = 9;  // pixels across: the ellipse that widens what changed

// Where the frame plainly differs from the target, by the mean difference `frame_difference`.
cv::Mat changed_from(const cv::Mat1f& frame_difference) {
  cv::Mat changed(frame_difference.size(), CV_8UC1);
  in_bands(changed.size(), [&](cv::Range rows) {
    cv::Mat band = changed.rowRange(rows);
    cv::compare(frame_difference.rowRange(rows), kChangedMean, band, cv::CMP_GT);
  });
  return changed;
}

// What changed, with its gaps up to `filled` wide closed, since a thing's flat parts may agree with
// what they cover, and widened.
cv::Mat filled_in(const cv::Mat& changed, int filled) {
  return widened_by_ellipse(closed_by_square(changed, filled), kWidened);
}

// A thing in the faint texture of the ground that it moved over, as red paint on a red door,
// changes the frame by less than a plain change, both where the reference shows it and where the
// frame does, and an outline of plain changes alone misses part of it, which leaves that part of
// the frame's own thing at its old place, beside the reference's. A darker frame that fills what
// its thing hid counts a lesser change where the frame after the thing agrees with the target
// nearly exactly, as still ground agrees after the camera, which a chance match on ground whose
// texture changed by as much hardly does; and where its match lies, only as far as the frame
// changed faintly here too. Over the frame's own thing at its old place, which changed plainly,
// the warp after the thing shows the ground beside it, which a smooth sky agrees with nearly
// exactly, so that place does not count. Nor within the window of the target's white, which any
// bright warp agrees with.
constexpr int kFaintlyChangedMean = 11;  // levels
constexpr float kNearlyExact = 4;        // levels of mean difference, about the frame's grain

// `changed`, and where the frame changed faintly by `frame_difference` and `nearly_exact` holds.
cv::Mat with_faint_changes(const cv::Mat& changed, const cv::Mat1f& frame_difference,
                           const cv::Mat& nearly_exact) {
  return cv::Mat(changed | (nearly_exact & (frame_difference > kFaintlyChangedMean)));
}

// The frame changed where the reference shows the thing, and its match lies where the frame
// changed too, on the place that the thing moved to. Beside the thing, the match lies on still
// background, which may agree by chance. Where the frame changed, the thing's part of it filled
// in: plainly, and, for a frame that fills what its thing hid, plainly or faintly.
struct Changes {
  cv::Mat near;   // here, where the reference shows the thing
  cv::Mat there;  // where its match lies, at p for a match at p + shift, or where the target is
                  // clipped
};

// What the frame changed over the area, as the outline is drawn from it, and, for a frame whose
// fill trims the outline, what the fill reads of where the thing's match lies.
struct FrameChanges {
  cv::Mat here;  // where the frame plainly changed after the camera, by its luma, not filled in
  Changes plain;
  Changes faint;  // only where the fill trims the outline
  // At p, where the frame plainly changed at p + shift.
  cv::Mat comes_changed;
  // At p, where the frame's pixel at p + shift does not differ from the target's: where the thing's
  // match lies on still ground, whatever the mean about it says.
  cv::Mat comes_from_still_ground;
  // At p, where the target keeps its tones at p + shift, where the thing's match lies.
  cv::Mat comes_from_kept_tones;
};

// The frame's changes over `area` and over `landed`, where the thing's motion `shift` takes the
// area within the frame `aligned`, of which `differences` are the area's; `clipped` marks the
// target's white over the area, `filled` is the width of the gaps closed, and `trimmed` says
// whether the faint changes and the fill's readings are wanted.
// A frame whose fill trims the outline is a darker one, and what the outline is drawn from is where
// it changed as its primaries, compared one by one, tell it too, here and where the match lies:
// on a hue that the target clips in one primary, the target's luma lies below what the curve
// makes of the frame's, and compared whole the still ground about the thing changed by some thirty
// levels. The warp after the thing brought ground of a darker shade there from a shift away,
// which met that lowered luma better, and the outline took a lobe of the ground beside the thing,
// a hundred pixels and more across, whose copy the deghosting then refused, leaving the target's
// clipped hue in the picture. The primaries overrule the luma only where they find the frame
// still, within its grain, as a thing's rim red on a red door that the target clips in red may
// differ from the door in the other primaries by little more, and clear of the target's near
// white, where the curve takes every primary to the clip and tells a thing from the ground no
// better than the luma does.
FrameChanges changes_of_the_frame(const Comparison& comparison, const YuvPlanes& aligned,
                                  const WarpDifferences& differences, const cv::Mat& clipped,
                                  cv::Rect area, cv::Rect landed, cv::Point shift, bool trimmed,
                                  int filled) {
  const cv::Mat nearly_exact =
      (differences.thing_mean <= kNearlyExact) & comparison.clear_of_white(area);
  // The frame's mean difference from the target over `where`, by its primaries each compared.
  const auto by_primaries = [&](cv::Rect where) {
    return blurred(
        comparison.absolute_difference(comparison.primaries_as_compared(aligned, where), where),
        kMeanWindow);
  };
  // The mean difference `whole` of the luma over `where`, as the primaries' `primaries` tell it.
  const auto as_the_primaries_tell = [&](const cv::Mat1f& whole, const cv::Mat1f& primaries,
                                         cv::Rect where) {
    cv::Mat1f told = whole.clone();
    cv::Mat1f(cv::min(whole, primaries))
        .copyTo(told, (primaries <= kNearlyExact) & comparison.clear_of(kNearlyClipped, where));
    return told;
  };
  const cv::Mat1f frame_difference =
      trimmed ? as_the_primaries_tell(differences.camera_mean, by_primaries(area), area)
              : differences.camera_mean;
  FrameChanges changes;
  changes.here = changed_from(differences.camera_mean);
  const cv::Mat here = trimmed ? changed_from(frame_difference) : changes.here;
  changes.plain = {filled_in(here, filled), cv::Mat(area.size(), CV_8UC1, cv::Scalar(0))};
  if (trimmed) {
    changes.faint = {filled_in(with_faint_changes(here, frame_difference, nearly_exact), filled),
                     changes.plain.there.clone()};
    changes.comes_changed = changes.plain.there.clone();
    changes.comes_from_still_ground = cv::Mat(area.size(), CV_8UC1, cv::Scalar(0));
    changes.comes_from_kept_tones = cv::Mat(area.size(), CV_8UC1, cv::Scalar(0));
  }
  if (!landed.empty()) {
    const cv::Mat1f there_pixels =
        comparison.absolute_difference(comparison.as_compared(aligned.y(landed)), landed);
    const cv::Mat1f there_whole = blurred(there_pixels, kMeanWindow);
    const cv::Mat1f there_by_primaries = trimmed ? by_primaries(landed) : cv::Mat1f();
    const cv::Mat1f there =
        trimmed ? as_the_primaries_tell(there_whole, there_by_primaries, landed) : there_whole;
    const cv::Mat changed_there = changed_from(there);
    const cv::Rect back = landed - shift - area.tl();
    filled_in(changed_there, filled).copyTo(changes.plain.there(back));
    if (trimmed) {
      const cv::Mat exact_there = nearly_exact(back) &
                                  (differences.camera_mean(back) <= kChangedMean) &
                                  comparison.clear_of_white(landed);
      filled_in(with_faint_changes(changed_there, there, exact_there), filled)
          .copyTo(changes.faint.there(back));
      // The frame changed where the match comes from only as far as its primaries, compared one
      // by one, change it too: on a hue that the curve raises less in each primary than in the
      // luma, the whole still ground about the thing changed, and the outline took the ground
      // past the reference's thing for the thing's own part, drawn from ground beside the frame's.
      cv::Mat(changed_from(there_whole) & changed_from(there_by_primaries))
          .copyTo(changes.comes_changed(back));
      cv::Mat(there_pixels <= kChangedMean).copyTo(changes.comes_from_still_ground(back));
      cv::Mat(~comparison.clipped_over(landed)).copyTo(changes.comes_from_kept_tones(back));
    }
  }
  // Where the target is clipped, it cannot tell the thing from what the thing uncovered, and the
  // frame after the camera, plainly darker, shows the thing where the target has none: the frame
  // after the thing shows what lay beside it there, which the target's white does not gainsay.
  changes.plain.there |= clipped;
  if (trimmed) changes.faint.there |= clipped;
  return changes;
}

// The outline, and what the thing's hull gained beside it, as OutlineSteps draw them from what
// changed; none where nothing is left.
struct Drawn {
  cv::Mat mask;
  cv::Mat gained_by_the_hull;
};

// The steps that draw the thing's outline from what changed and carry it on, with what they read
// of the warps, made once: they run on the outline of the plain changes, on it with the hull's
// gain too, and on the outline of the faint changes as well. Masks are CV_8UC1, of the area's size.
struct OutlineSteps {
  FrameScale scale;
  cv::Size frame;   // the frame's luma
  cv::Rect area;    // in it
  cv::Point shift;  // the thing's motion, in luma pixels
  bool darker;
  bool trimmed;
  bool grows_over_white;
  int drawn_widening;  // pixels across: the ellipse that widens what the outline is drawn from
  cv::Mat closer;      // where the warp after the thing is clearly the closer
  cv::Mat clipped;     // where the target is clipped
  cv::Mat1f camera_difference, thing_difference;  // by pixel
  cv::Mat1f camera_mean, thing_mean;              // over the mean's window
  cv::Mat1f camera_near, thing_near;              // over the near window
  // Where the frame after the thing agrees with the target no worse than the frame after the
  // camera, as far as the outline grows over white.
  cv::Mat no_worse;
  cv::Mat changed_here;       // FrameChanges::here
  cv::Mat comes_changed;      // FrameChanges::comes_changed
  cv::Mat seen_by_the_other;  // as outline_of_the_thing() takes them
  cv::Mat measured;
  cv::Mat measurable;
  // `measured` out of `clipped`, where the outline grows over white.
  cv::Mat measured_unclipped;
  cv::Rect covered;  // of the area, what the area moved by the shift covers
  cv::Mat square;    // that the inside and a gain hold whole

  // `changed` is where the frame changed both here and where its match lies, as far as the steps
  // read it: where the warp after the thing is clearly the closer, or the target is not clipped.
  // `also`, where given, is drawn from as well, whichever warp is the closer there.
  Drawn outlined_from(const cv::Mat& changed, const cv::Mat& also = cv::Mat()) const;

 private:
  cv::Mat completed(cv::Mat grown, const cv::Mat& changed, const cv::Mat& thing,
                    const std::vector<Region>& regions) const;
  template <typename Kept>
  void grow_along_the_shift(cv::Mat& grown, const cv::Mat& may_grow, const Kept& kept) const;
  void grow_over_its_own_white(cv::Mat& grown) const;
  void grow_over_its_old_place(cv::Mat& grown, const cv::Mat& changed) const;
  void grow_over_what_the_other_shows(cv::Mat& grown) const;
  void not_plainly_missed(cv::Mat& part, const cv::Mat& outline) const;
};

constexpr int kSpeck = 5;    // pixels across: the median that removes specks
constexpr int kNotch = 81;   // as wide as a band that is clipped in both, in a 2048 x 1536 frame
constexpr int kRegions = 4;  // the largest regions that the thing is chosen among
constexpr int kCovers = 16;  // steps of the shift at most, across the thing
constexpr int kInside = 15;  // pixels across: the square that the inside and a gain hold whole
constexpr int kLimb = 31;    // pixels across: a limb of what agrees better thinner than that
// Each warp's difference about a pixel, which tells along the outline's rim which is the closer.
constexpr int kNearWindow = 3;  // pixels across

Drawn OutlineSteps::outlined_from(const cv::Mat& changed, const cv::Mat& also) const {
  cv::Mat mask =
      closer & (drawn_widening > 1 ? widened_by_ellipse(changed, drawn_widening) : changed);
  if (!also.empty()) mask |= also;
  mask = made_in_bands(mask, kSpeck / 2, [&](const cv::Mat& band, cv::Mat& median) {
    cv::medianBlur(band, median, kSpeck);
  });
  // The thing is one whole; what else agrees better after it does so by chance, but for the
  // thing's own parts (with_its_other_parts).
  const std::vector<Region> regions = largest_regions(mask, kRegions);
  const auto largest = thing_among(regions, clipped, shift);
  if (!largest) return {};
  // A darker frame's thing is taken without thin strips that agree better by chance, where the
  // reference's tones stand off the curve (without_its_thin_limbs()).
  const std::vector<Region> parts =
      darker ? but_the_thin(regions, largest->mask, clipped, camera_mean, scale.odd(kLimb))
             : regions;
  mask =
      with_its_other_parts(largest->mask, parts, measured, measurable, clipped, shift, thing_mean);
  // Nor has it notches where it agrees with the reference no worse than what it covers, as where
  // both are clipped. A notch is a share of the thing, and spans more pixels of a larger frame.
  // A darker frame's notches close only where the thing may lie (where_its_notches_close()).
  cv::Mat closed = closed_within_the_frame(mask, scale.odd(kNotch), area, frame);
  if (darker) closed &= where_its_notches_close(mask, camera_mean, shift);
  in_bands(mask.size(), [&](cv::Range rows) {
    const cv::Mat1f c = camera_mean.rowRange(rows);
    mask.rowRange(rows) |=
        closed.rowRange(rows) & (thing_mean.rowRange(rows) <= c + kClearlyCloser);
  });
  cv::Mat hulled = mask;  // what the hull over white is drawn about
  if (darker) {
    const cv::Mat kept =
        without_its_thin_limbs(mask, clipped, camera_mean, shift, scale.odd(kLimb));
    if (cv::countNonZero(kept != mask) > 0) hulled = body_of(kept, scale.odd(kLimb));
    mask = kept;
  }
  // Nor does a darker frame's outline stop short of the thing's rim where the target is clipped
  // on both sides of it, as where a white picket stands before a white wall: brightened, both
  // warps clip there, or the frame after the thing misses the white by its gaps of shade, and
  // what agrees better after the thing ends in steps along the thing's own parts, which the
  // square does not close at a slanting rim. The target says nothing there, and the thing's own
  // shape does: its hull, as far as a notch reaches. Not where the outline, moved by the shift,
  // lies: the frame after the camera may show the frame's own thing there, and the hull of an
  // outline that holds its old place too spans ground beside the thing. Only where the outline
  // grows over white, as completed() has it: a neighbour's white already holds the neighbour's
  // own cut-out. Those steps run on the hull's gain too, and what they and the hull gain is kept
  // apart from the outline that the fill of what the thing hid reckons with
  // (`Outline::gained_by_the_hull`). Where thin limbs were cut off, the hull is the body's: the
  // root of a limb left beside it, within the few pixels that the window blurs the body's rim by,
  // would take the hull's chord from the thing's rim out to its tip, over a clipped lake a wedge
  // drawn from a shift away.
  cv::Mat with_the_hull;
  if (grows_over_white) {
    const cv::Mat near = widened_by_ellipse(mask, scale.odd(kNotch));
    const cv::Mat hull_in_white =
        convex_hull_of(hulled) & clipped & near & ~shifted(mask, shift) & ~mask;
    if (cv::countNonZero(hull_in_white) > 0) with_the_hull = mask | hull_in_white;
  }
  // The outline with the hull's gain and without are completed side by side, each into pixels of
  // its own.
  cv::Mat gained_by_the_hull;
  run_each_side_by_side(
      [&] {
        if (!with_the_hull.empty()) {
          gained_by_the_hull = completed(with_the_hull, changed, largest->mask, parts);
        }
      },
      [&] { mask = completed(mask, changed, largest->mask, parts); });
  // Along the rim of the outline so grown, the hull's gain keeps only what the warp after the
  // thing does not plainly miss: the hull's chords run along the thing's edge, which that warp
  // draws a pixel off where the motion falls between pixels, in tones between the thing's and the
  // ground's, and would lay a fringe of dots along a thing before a pale sky. Within, the gain
  // stands where both warps miss the target's white alike.
  if (!gained_by_the_hull.empty()) {
    gained_by_the_hull &= ~mask;
    not_plainly_missed(gained_by_the_hull, mask | gained_by_the_hull);
  }
  return {mask, gained_by_the_hull};
}

// The closed outline `grown`, carried on by the steps that grow it from its inside; `thing` is the
// region chosen for the thing among `regions`, and `changed` what the outline was drawn from. The
// outline's pixels are added to in place.
cv::Mat OutlineSteps::completed(cv::Mat grown, const cv::Mat& changed, const cv::Mat& thing,
                                const std::vector<Region>& regions) const {
  if (grows_over_white && !covered.empty()) grow_over_its_own_white(grown);
  if (trimmed && !covered.empty()) grow_over_its_old_place(grown, changed);
  if (grows_over_white && !seen_by_the_other.empty()) grow_over_what_the_other_shows(grown);
  // Nor does it stop short of the thing's rim where a flat ring just inside it agrees after both
  // warps alike: what agrees better after the thing then falls apart into the thing and a thin arc
  // along its rim. Where the thing overlaps its old place, that arc lies on the frame's own thing,
  // where the thing's other parts may not (with_its_other_parts), and the region choice drops it;
  // the growth above may reach the arc only in bands, as in a larger frame, and between them the
  // frame would keep its own thing's other part along the rim. So a region that the outline so
  // grown reaches across no more than the ring joins it wholly, where it lies mostly on the pixels
  // that the motion was measured on, out of the target's white, and agrees after the thing as well
  // as the outline does; the ring between them is a hole that the step below closes.
  if (grows_over_white) {
    grown |= rim_parts_reached(grown, thing, regions, measured_unclipped, thing_mean);
  }
  // Nor holes: a rigid thing carries all that lies within its outline, though its flat parts agree
  // with the frame after the camera as well, as where it covers a part of itself.
  grown |= holes_of(grown);
  // The window blurs the outline, so the thing reaches out to it where it is the closer.
  const cv::Mat rim = widened_by_ellipse(grown, kRim);
  in_bands(grown.size(), [&](cv::Range rows) {
    grown.rowRange(rows) |=
        rim.rowRange(rows) & (thing_near.rowRange(rows) < camera_near.rowRange(rows));
  });
  // Nor do the means carry a brighter frame's thing past the reference's outline. Beside a sharp
  // edge they are the thing's, and a motion that falls between pixels draws the edge in the warp
  // after the thing a pixel wide, in tones between the thing's and the ground's: a pale fringe,
  // where the frame after the camera shows the ground as the reference does. So along the outline,
  // as far in as the window reaches, a pixel that the warp after the thing plainly misses is left
  // to the warp after the camera. A darker frame's difference is taken through the curve, which
  // raises its grain and any slip of its texture with it, and its outline also bounds the fill of
  // where its thing lay: it keeps its outline.
  if (!darker) not_plainly_missed(grown, grown);
  return grown;
}

// The outline `grown` grows by what its inside, moved by the shift, covers of `may_grow`, step by
// step, as long as a gain that the square holds whole is left, of which `kept` keeps its parts.
template <typename Kept>
void OutlineSteps::grow_along_the_shift(cv::Mat& grown, const cv::Mat& may_grow,
                                        const Kept& kept) const {
  for (int step = 0; step < kCovers; ++step) {
    cv::Mat inside, covered_by_it;
    cv::erode(grown, inside, square);
    cv::dilate(shifted(inside, shift), covered_by_it, square);
    cv::Mat added = covered_by_it & may_grow & ~grown;
    cv::morphologyEx(added, added, cv::MORPH_OPEN, square);
    added = kept(added);
    if (cv::countNonZero(added) == 0) break;
    grown |= added;
  }
}

// The outline of a darker frame aligned onto the reference does not stop at the frame's own thing,
// unmoved in the frame after the camera, where the reference is clipped both there and where it
// shows that part of the thing: both warps agree with its white alike. The frame shows at p what
// the reference shows at p - shift, so the outline grows by what its inside, moved by the shift,
// covers of that white, as long as the frame after the thing agrees no worse there, and what it
// gains covers on. The outline's rim does not cover so: the window and the notches may have taken
// it a little into white beside the thing, as a clipped sky. Nor is a thin gain kept, as along a
// clipped shore: the thing's white is solid. A brighter frame's own thing is left for the
// deghosting; so is the thing of a frame aligned onto its neighbour, whose white already holds the
// neighbour's own cut-out.
void OutlineSteps::grow_over_its_own_white(cv::Mat& grown) const {
  grow_along_the_shift(grown, clipped & shifted(clipped, shift) & no_worse,
                       [](const cv::Mat& added) { return added; });
}

// Nor does it stop short of where the thing overlaps its old place. There the frame after the
// camera shows another part of the thing, and where the thing's texture runs along the way it
// moved, as ripples on water, that part agrees with the target about as well as the part that
// belongs, in a darker frame whose thing the curve brightens to other tones than the target's all
// the more: what agrees better after the thing is only speckled there. The outline then holds the
// thing's part beyond its old place, a crescent, which closes about the overlap only where a thin
// arc along the thing's near edge, a window wide, happens to join its horns, which a longer arc in
// a larger frame may not, and the frame's other part would stand in the thing in blocks where the
// deghosting trusts it. So the outline grows along the shift over where the frame changed, and
// changed too where the match comes from, as it does over the whole thing: beside the thing the
// match lies on still ground, and past its old place it shows ground that the thing uncovered.
// Ground whose tones changed by chance, beside the old place, agrees with the target far worse
// after the thing, and a gain is kept only where, over it, the frame after the thing agrees no
// worse on average. Nor is a gain kept where the frame after the thing leaves plainly more over it
// than over the thing outlined so far, where the frame after the camera changed, unless it leaves
// plainly less than the frame after the camera, or the frame plainly changed over most of where
// its match comes from: a rigid thing's part beyond its old place agrees as its other parts do, or
// far better than the other part of the thing that covers it there, and its match lies on the
// frame's thing, which differs from the target. Over the frame's own thing at its old place, the
// warp after the thing shows other ground beside it, which agrees with ground as textured as the
// thing about as badly as the thing does; where the frame blooms in spots there, the closing takes
// that place for changed, and once in the outline, that place moved by the shift lies where the
// frame shows what the reference shows, which the fill of what the thing hid would darken. A frame
// aligned onto its neighbour grows so too, though not over white: the neighbour shows its own
// cut-out of the thing in tones, not clipped, and a thing that moved less than its width would
// keep only its crescent, with the rest filled from the ground.
void OutlineSteps::grow_over_its_old_place(cv::Mat& grown, const cv::Mat& changed) const {
  constexpr float kAsWellAsTheThing = 8;  // levels of mean difference beyond the thing's
  const float thing_left = static_cast<float>(cv::mean(thing_mean, grown & changed_here)[0]);
  grow_along_the_shift(grown, changed & ~clipped, [&](const cv::Mat& added) {
    return gains_no_worse_on_average(added, thing_mean, camera_mean, kClearlyCloser,
                                     thing_left + kAsWellAsTheThing, kChangedMean, comes_changed);
  });
}

// Nor does it stop at the target's white where the other darker frame shows the thing there,
// beside the outline and on from it, whichever side of the thing that lies on: the growth along
// the shift covers only the way the thing moved, and past its far side the frame after the thing
// agrees with that white no worse than the frame after the camera, which shows what the thing
// uncovered. A thin gain is not kept, as over the frame's own white.
void OutlineSteps::grow_over_what_the_other_shows(cv::Mat& grown) const {
  cv::Mat added = reached_within(grown, seen_by_the_other & no_worse);
  cv::morphologyEx(added, added, cv::MORPH_OPEN, square);
  grown |= added;
}

// Of `part`, along the rim of `outline`, as far in as the window reaches, what the warp after the
// thing does not plainly miss.
void OutlineSteps::not_plainly_missed(cv::Mat& part, const cv::Mat& outline) const {
  const cv::Mat within = narrowed_by_ellipse(outline, kRim);
  in_bands(part.size(), [&](cv::Range rows) {
    part.rowRange(rows) &=
        within.rowRange(rows) |
        (thing_difference.rowRange(rows) <= camera_difference.rowRange(rows) + kChangedMean);
  });
}

// Where the frame warped after the thing agrees with the target on the mean no worse than the frame
// warped after the camera, within kClearlyCloser (OutlineSteps::no_worse): CV_8UC1 of the area's
// `size`.
cv::Mat no_worse_after_the_thing(const WarpDifferences& differences, cv::Size size) {
  cv::Mat no_worse(size, CV_8UC1);
  in_bands(size, [&](cv::Range rows) {
    cv::Mat band = no_worse.rowRange(rows);
    cv::Mat(differences.thing_mean.rowRange(rows) <=
            differences.camera_mean.rowRange(rows) + kClearlyCloser)
        .copyTo(band);
  });
  return no_worse;
}

// `drawn` widened by the outline that the faint changes give, `widened`, and so is the hull's gain,
// outside the outline so widened.
void widen(Drawn& drawn, const Drawn& widened) {
  const auto joined = [](const cv::Mat& a, const cv::Mat& b) {
    return a.empty() ? b : b.empty() ? a : cv::Mat(a | b);
  };
  drawn.mask = joined(drawn.mask, widened.mask);
  drawn.gained_by_the_hull = joined(drawn.gained_by_the_hull, widened.gained_by_the_hull);
  if (!drawn.gained_by_the_hull.empty()) drawn.gained_by_the_hull &= ~drawn.mask;
}

// Within `area`, where the frame warped after the thing agrees with the target's luma plainly
// better than the frame warped after the camera, as the two warps' luma draws it pixel by pixel,
// and their chroma too where a darker frame's reference is nearly clipped, once the target's curve
// has brightened whichever of frame and target is the darker; a CV_8UC1 mask of the area's size,
// or none. `shift` is the thing's motion in luma pixels.
// `trimmed` says whether the fill of what the thing hid trims the outline of what it gained by
// chance where the frame shows its thing; it is then given where the frame changed too.
// `grows_over_white` says whether the outline grows over the target's white where the frame's own
// thing stands unmoved, and over where the thing overlaps its old place: for a darker frame aligned
// onto the reference whose hidden place is filled.
// `seen_by_the_other`, where given, marks where the target is white and the other darker frame
// shows the thing (other_darker_frame.h); the outline grows over it too, and returns it.
// `measured` marks, over the area, the pixels that the thing's motion was measured on, within
// where the reference shows it, and `measurable` those it could be measured on, where the frame
// changed as the search of that motion saw it (empty where it does not say).
Outline outline_of_the_thing(const TwoWarps& warps, const Target& target, bool grows_over_white,
                             bool trimmed, cv::Rect area, cv::Point shift,
                             const cv::Mat& seen_by_the_other, const cv::Mat& measured,
                             const cv::Mat& measurable) {
  constexpr int kPlainlyMissed = 2 * kChangedMean;  // levels of a pixel's difference
  const cv::Mat& aligned = warps.aligned.y;
  const cv::Mat& followed = warps.followed.y;
  const cv::Rect landed = (area + shift) & cv::Rect({}, aligned.size());
  const Comparison comparison(target, area | landed);
  const cv::Mat clipped = comparison.clipped_over(area);
  const cv::Mat aligned_over_area = aligned(area);
  const cv::Mat followed_over_area = followed(area - warps.origin);
  const cv::Mat followed_compared = comparison.as_compared(followed_over_area);
  const WarpDifferences differences =
      differences_of_the_warps(warps, target, comparison, area, followed_compared);
  const FrameScale scale(aligned.size());
  const FrameChanges changes =
      changes_of_the_frame(comparison, warps.aligned, differences, clipped, area, landed, shift,
                           trimmed, trimmed ? scale.odd(kFilled) : kFilled);
  // Where the fill trims the gains, what the outline is drawn from is widened as a share of the
  // frame: it joins the parts that a thing's flat patches leave of what changed about them, so that
  // the notches close as at 2048 x 1536; a fixed widening leaves a notch down a large frame's flat
  // top of a thing wider than the notches close, where the frame's own thing would stand over what
  // it hid. What the outline grows over along the shift keeps the window's widening: widened more,
  // the gain over a thing's old place runs into the ground beside it and is refused with it.
  const int drawn_widening = trimmed ? scale.odd(kWidened) - kWidened + 1 : 1;
  const cv::Mat no_worse =
      grows_over_white ? no_worse_after_the_thing(differences, area.size()) : cv::Mat();
  const cv::Mat measured_unclipped = grows_over_white ? cv::Mat(measured & ~clipped) : cv::Mat();
  const cv::Rect whole({}, area.size());
  const OutlineSteps steps{.scale = scale,
                           .frame = aligned.size(),
                           .area = area,
                           .shift = shift,
                           .darker = target.darker,
                           .trimmed = trimmed,
                           .grows_over_white = grows_over_white,
                           .drawn_widening = drawn_widening,
                           .closer = differences.closer,
                           .clipped = clipped,
                           .camera_difference = differences.camera,
                           .thing_difference = differences.thing,
                           .camera_mean = differences.camera_mean,
                           .thing_mean = differences.thing_mean,
                           .camera_near = blurred(differences.camera, kNearWindow),
                           .thing_near = blurred(differences.thing, kNearWindow),
                           .no_worse = no_worse,
                           .changed_here = changes.here,
                           .comes_changed = changes.comes_changed,
                           .seen_by_the_other = seen_by_the_other,
                           .measured = measured,
                           .measurable = measurable,
                           .measured_unclipped = measured_unclipped,
                           .covered = (whole + shift) & whole,
                           .square = cv::getStructuringElement(cv::MORPH_RECT, {kInside, kInside})};
  // The faint changes widen the outline and never take from it. Taken together with the plain
  // ones, they would bring in a thing's inside before the growth along the shift, and what that
  // growth then finds beyond it is only the thing's rim, where the warp after the thing blends its
  // motion with the camera's and agrees worse: a thin gain, judged alone, which the plain outline
  // takes whole with the inside beside it. Lost, that rim, moved by the shift, would leave the
  // frame's own rim at its old place unfilled, a dark speck beside the thing. So the outline is the
  // plain one, widened by the one that the faint changes give, and so is the hull's gain, outside
  // the outline so widened. Where the faint changes add nothing to what the steps read of the plain
  // ones, the faint outline is the plain one.
  const cv::Mat read = differences.closer | ~clipped;
  const auto changed_in = [&](const Changes& c) { return cv::Mat(c.near & c.there & read); };
  const cv::Mat plain_changed = changed_in(changes.plain);
  const cv::Mat faint_changed = trimmed ? changed_in(changes.faint) : cv::Mat();
  const bool widens = trimmed && cv::countNonZero(faint_changed != plain_changed) > 0;
  // The outline of the plain changes and the one of the faint changes that widens it are drawn side
  // by side: neither reads the other.
  Drawn drawn, widened;
  run_each_side_by_side([&] { drawn = steps.outlined_from(plain_changed); },
                        [&] {
                          if (widens) widened = steps.outlined_from(faint_changed);
                        });
  // Where the target is white over all of the thing's place, and what the frame's thing hid there
  // agrees with neither warp, as a dark post before a pale thing on pale sand, nothing agrees
  // plainly better after the thing: the outline would hold a sliver, and the frame keep its thing
  // at its old place, half over the white, where the deghosting trusts it, and half over the post,
  // where it would leave a pale copy. The other darker frame tells the thing there, so where the
  // outline holds less than half of what that frame shows of it, it is drawn from that as well.
  if (grows_over_white && !seen_by_the_other.empty()) {
    constexpr double kHeldOfTheSeen = 0.5;
    const cv::Mat seen = seen_by_the_other & no_worse;
    const int held = drawn.mask.empty() ? 0 : cv::countNonZero(drawn.mask & seen);
    if (held < kHeldOfTheSeen * cv::countNonZero(seen)) {
      drawn = steps.outlined_from(plain_changed, seen);
    }
  }
  if (widens) widen(drawn, widened);
  if (drawn.mask.empty()) return {};
  Outline outline{std::move(drawn.mask), trimmed ? changes.here : cv::Mat(), changes.comes_changed,
                  seen_by_the_other};
  outline.gained_by_the_hull = std::move(drawn.gained_by_the_hull);
  if (trimmed) {
    outline.missed_from_still_ground =
        (differences.thing > kPlainlyMissed) & changes.comes_from_still_ground;
    const cv::Mat white = clipped & cv::Mat(differences.camera <= kChangedMean);
    const MissedWhite missed = misses_the_white(aligned_over_area, followed_over_area, white);
    // Where the curve takes the warp after the thing to the clip itself, brightened it cannot miss
    // the target's white, and only the frame's own tones tell a shade of that white from it. Nor
    // then does the target's white where the thing's match lies tell that match from white: the
    // shade agrees with it as it agrees with the white here, whatever lies there. (The frame that
    // trims its outline is a darker one, so `followed_compared` is brightened.)
    const cv::Mat clipped_shade = missed.darker & (followed_compared >= kClippedLevel);
    outline.misses_the_white =
        clipped & missed.misses &
        ((changes.comes_from_kept_tones & (differences.thing > kChangedMean)) | clipped_shade);
    // Nor, brightened, can the target's white tell a pale ground from a shade some ten levels
    // below the clip: beside a dark thing, paint drawn from a shift away agreed with the white
    // better than the pale blue band that the frame shows there. Where the target shows the thing
    // in tones, its rim is the thing's own, and what lies just past it, out of the hull of that
    // part, may be the ground; the fill tells which by the other darker frame.
    constexpr int kRimSteps = 5;  // pixels across: the steps of a rim that its hull spans
    const cv::Mat shown = outline.mask & ~clipped;
    const cv::Mat past_the_shown = widened_by_ellipse(shown, 2 * kRim + 1) &
                                   ~narrowed_by_ellipse(convex_hull_of(shown), kRimSteps);
    outline.brighter_than_the_white = clipped & missed.misses & ~missed.darker & past_the_shown;
  }
  return outline;
}

// The share of the pixels of `at`, beyond those of `within`, which it holds, where `reference` is
// clipped; both as far as they lie on it, and 0 where nothing is left.
double white_share(const cv::Mat& reference, cv::Rect at, cv::Rect within = {}) {
  const cv::Rect image({}, reference.size());
  at &= image;
  within &= image;
  const int pixels = at.area() - within.area();
  if (pixels <= 0) return 0.0;
  const auto white = [&](cv::Rect r) {
    return r.empty() ? 0 : cv::countNonZero(reference(r) >= kClippedLevel);
  };
  return double(white(at) - white(within)) / pixels;
}

// Where the reference shows the thing white, nothing within it matches, and on a target that holds
// another frame's own take of the thing there, what it was found on may lie where the frame shows
// it instead: its reference's place then lies the motion's length back, `motion` in level-1
// pixels. Whether it does: that place is white over most of it, whiter than where the thing was
// found, and a white thing's own: around it, as far as `margin` luma pixels, the reference is white
// over less than half as much, where a clipped sky or sand would be white on.
bool white_thing_lies_back(const MovedThing& thing, cv::Point motion, const cv::Mat& reference,
                           int margin) {
  constexpr double kWhiteShare = 0.6;  // of a place's pixels: a thing's, clipped whole
  const cv::Rect before = in_luma(thing.shown - motion);
  const double white_before = white_share(reference, before);
  return white_before >= kWhiteShare &&
         white_before > white_share(reference, in_luma(thing.shown)) &&
         2 * white_share(reference, grown(before, margin), before) < white_before;
}

// `frame`'s colours (CV_8UC3) over `area` moved by `camera`, whole chroma blocks of it, as the
// pixels of `area`; or empty where that reaches past the frame.
cv::Mat in_the_frames_camera(const YuvPlanes& frame, cv::Rect area, cv::Point camera) {
  const cv::Rect moved = area + camera;
  const cv::Rect blocks = on_whole_blocks(moved);
  if ((blocks & cv::Rect({}, frame.y.size())) != blocks) return {};
  return yuv2bgr_neon(frame.y(blocks), frame.uv(chroma_region(blocks)))(moved - blocks.tl())
      .clone();
}

}  // namespace

cv::Rect cut_out_area(const MovedThing& thing, cv::Size image, bool darker,
                      const cv::Mat& reference) {
  // Luma pixels beyond where the thing was found, in a frame of 2048 x 1536, for a brighter frame
  // and a darker one. What it was found on stops short of its edge by a share of the thing, which
  // spans more pixels of a larger frame.
  constexpr int kAround = 4 * kPatchSize;
  constexpr int kAroundHidden = 8 * kPatchSize;
  cv::Rect shown = thing.shown;
  if (darker) {
    const cv::Point motion(cvRound(thing.motion.x), cvRound(thing.motion.y));
    shown |= thing.shown + motion;
    if (white_thing_lies_back(thing, motion, reference, kAroundHidden)) {
      shown |= thing.shown - motion;
    }
    // The other darker frame tells only a part of the thing, at one end of it or the other, and
    // what lies over its own take of it may fall short of the thing's edge by as far as the thing
    // moved between the two: the rest of it lies as far on, away from the other frame, at both
    // places. Where the thing is plain, the part told may be no wider than that motion, and the
    // rest lie towards the other frame: the two frames' takes of it tell how far it reaches. A
    // darker frame's thing is taken in whole, as far as that is known, at both places, for the
    // place that it hid is filled whole. A brighter frame's area stays about what changed where
    // the reference shows it: reaching further over a red cap, its outline took a notch of it.
    if (thing.found_by_the_other()) {
      shown |= (thing.shown | (thing.shown + motion)) - thing.step_on_to_the_other(motion);
    }
    if (!thing.whole.empty()) shown |= thing.whole | (thing.whole + motion);
  }
  const int by = FrameScale(image).length(darker ? kAroundHidden : kAround);
  const cv::Rect area = grown_within(in_luma(shown), by, image);
  // Its corner and sides are rounded down, not out, so that it stays within the image.
  return {even_below(area.x), even_below(area.y), even_below(area.width), even_below(area.height)};
}

cv::Mat cut_out_the_thing(const TwoWarps& warps, const Target& target, const MovedThing& thing,
                          cv::Rect area, bool onto_neighbour, const YuvPlanes& other_darker) {
  const auto& [aligned, followed, origin] = warps;
  const cv::Point shift = thing.luma_shift();
  const bool fills = target.darker && !target.uv.empty();
  OtherDarkerView other;
  if (fills && !onto_neighbour && !other_darker.y.empty()) {
    // Only a thing that the other frame told knows the burst's order; the flow's and the far
    // mover's are searched both ways. The frame is warped by its flow here, where the searches
    // that found the thing read it warped after the camera alone, and a curve fitted over it is
    // not theirs: the other frame's curve to its tones is fitted over it again.
    other = thing_as_the_other_darker_frame_sees_it(DarkerPair(aligned.y, other_darker.y), area,
                                                    shift, thing.reference_between,
                                                    {aligned.uv, other_darker.uv});
    // Its own search of the thing's motion on to the other frame reads where the two differ in
    // place, and where the thing is alike to the ground that the other shows at its place, they
    // differ there over the other's thing alone. A thing that the other frame told is seen where
    // it was measured.
    if (thing.found_by_the_other()) other.thing |= measured_over(thing, area);
    other.thing = other.thing & (target.y(area) >= kClippedLevel);
  }
  Outline outline =
      outline_of_the_thing(warps, target, fills && !onto_neighbour, fills, area, shift, other.thing,
                           measured_over(thing, area), measurable_over(thing, area));
  if (outline.mask.empty()) return {};
  if (fills && !onto_neighbour && !other_darker.uv.empty()) {
    outline.other_bgr = in_the_frames_camera(other_darker, area, other.camera);
    outline.others_moved_to = other.moved_to;
  }
  cv::Mat filled;
  if (fills) {
    TrimmedOutline trimmed = fill_what_the_thing_hid(aligned, target, outline, area, shift);
    outline.mask = std::move(trimmed.mask);
    filled = std::move(trimmed.filled);
  }
  // The hull's gain lies in the target's white, where nothing tells what the frame shows. So the
  // place that the thing hid is found and filled as if the hull had taken nothing, and keeps its
  // fill: moved by the shift, the gain's rim, and what the later steps grow from it, would take
  // ground that the frame shows well into the place, and the fill would draw a blotch over it.
  // The hull was drawn about the outline before the fill trimmed off what it gained by chance, and
  // its chords to those parts run past the thing's rim over the white, where the warp after the
  // thing shows the ground beside the frame's own thing, brightened to the clip as the white is:
  // a white tower crossed by a disc took a row of grey dots along the disc's rim, and the sky
  // above it pale threads. The gain stands within the hull of what the outline keeps.
  if (!outline.gained_by_the_hull.empty()) {
    const cv::Mat gained = outline.gained_by_the_hull & convex_hull_of(outline.mask);
    outline.mask |= filled.empty() ? gained : cv::Mat(gained & ~filled);
  }
  const cv::Mat& mask = outline.mask;
  followed.y(area - origin).copyTo(aligned.y(area), mask);
  cv::Mat chroma_mask;
  cv::resize(mask, chroma_mask, area.size() / 2, 0, 0, cv::INTER_AREA);
  const cv::Rect chroma = chroma_region(area);
  followed.uv(chroma_region(area - origin)).copyTo(aligned.uv(chroma), chroma_mask > 127);
  return filled;
}

cv::Rect followed_part(cv::Rect area, cv::Size region) {
  constexpr int kMargin = 2 * kLevel1Tile;
  const cv::Point start(std::max(area.x - kMargin, 0) / kLevel1Tile * kLevel1Tile,
                        std::max(area.y - kMargin, 0) / kLevel1Tile * kLevel1Tile);
  const cv::Point end(std::min(area.br().x + kMargin, region.width),
                      std::min(area.br().y + kMargin, region.height));
  return {start, end};
}

Flow nodes_over(const Flow& flow, cv::Rect part) {
  const auto nodes_along = [](int pixels) { return (pixels + kLevel1Tile - 1) / kLevel1Tile + 2; };
  const cv::Rect nodes = cv::Rect(part.x / kLevel1Tile, part.y / kLevel1Tile,
                                  nodes_along(part.width), nodes_along(part.height)) &
                         cv::Rect({}, flow.size());
  return {flow.x(nodes), flow.y(nodes)};
}

cv::Mat cells_where_the_thing_lay(const cv::Mat& cut, const cv::Mat& white, cv::Rect area,
                                  cv::Point2f motion, cv::Size frame) {
  constexpr int kOutlineGaps = 9;  // pixels: where both warps agree within the thing, none is cut
  constexpr double kLeastCover = 1.0 / 8;  // of a cell's pixels, that show the thing
  // The whole cells over the area and over where the motion takes it.
  const cv::Point reach(cvCeil(std::abs(motion.x)) + kMapCell,
                        cvCeil(std::abs(motion.y)) + kMapCell);
  const cv::Rect near((area.tl() - reach) / kMapCell, (area.br() + reach) / kMapCell);
  const cv::Rect cells = near & cv::Rect({}, cells_covering(frame));
  const cv::Rect window(cells.tl() * kMapCell, cells.size() * kMapCell);
  cv::Mat1b thing(window.size(), 0), lay(window.size(), 0), moved;
  cv::morphologyEx(cut, thing(area - window.tl()), cv::MORPH_CLOSE,
                   cv::getStructuringElement(cv::MORPH_ELLIPSE, {kOutlineGaps, kOutlineGaps}));
  const cv::Matx23d by_motion(1, 0, motion.x, 0, 1, motion.y);
  cv::warpAffine(thing, moved, by_motion, window.size(), cv::INTER_NEAREST, cv::BORDER_CONSTANT);
  // The cut-out reaches over the thing's own place where it lies beside the reference's, and draws
  // there what the warp after the thing brings, which the frame did not see: its thing hid it.
  // Where the reference is white, any tone agrees with it, and the deghosting would trust that
  // ground, a few greys off the sky around; there the cut-out's part of the own place counts too.
  if (!white.empty()) thing(area - window.tl()).setTo(0, white);
  moved.setTo(0, thing);
  // Within the frame: a short last cell ends at its edge.
  const cv::Rect in_frame = (cv::Rect({}, frame) - window.tl()) & cv::Rect({}, window.size());
  moved(in_frame).copyTo(lay(in_frame));
  cv::Mat1f cover;
  cv::resize(cv::Mat1f(lay), cover, cells.size(), 0, 0, cv::INTER_AREA);
  cv::Mat result(cells_covering(frame), CV_8UC1, cv::Scalar(0));
  result(cells).setTo(255, cover >= 255 * kLeastCover);
  return result;
}

}  // namespace qohdr::zoom
