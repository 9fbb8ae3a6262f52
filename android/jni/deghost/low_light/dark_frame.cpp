#include "deghost/low_light/dark_frame.h"

#include <algorithm>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "deghost/burst.h"
#include "deghost/channels.h"
#include "deghost/low_light/plane_fill.h"
#include "deghost/map_filters.h"
#include "deghost/motion_masks.h"
#include "deghost/repair.h"
#include "deghost/tone_curves.h"
#include "deghost/weight_ramp.h"
#include "gpu/ops/color.h"
#include "gpu/ops/levels.h"
#include "image/boxes.h"
#include "image/clipped.h"
#include "image/color_curves.h"
#include "image/components.h"
#include "image/nv12_file.h"
#include "neon/channel_extremes.h"

namespace qohdr {
namespace {

// Full size: 128 where the reference is well exposed, 0 where it is not.
ClImage exposure_weight(const GpuFrame& reference, DarkRebuild rule) {
  ClImage brightest(reference.size(), CV_8UC1);
  ocl_get_max_frome_3channels(*reference.y, *reference.uv, brightest);
  ClImage weight(reference.size(), CV_8UC1);
  ocl_LUT_8UC1(brightest, ClImage(exposure_table(rule.full_level, rule.zero_level)), weight);
  return weight;
}

void replace_by_reference(const GpuFrame& dark, const GpuFrame& reference, const ToneCurves& curves,
                          const ClImage& weight) {
  const std::vector<ClImage> tables = upload_curves(curves);
  ocl_get_dark(*reference.y, *reference.uv, *dark.y, *dark.uv, weight, tables[0], tables[1],
               tables[2]);
}

// Keeps of `map` (a mask or a weight, binned) what is as large as an object and has no thin parts:
// its holes closed, then only what a square of an object's side fits into.
void keep_objects(cv::Mat& map) {
  constexpr int kHoleWindow = 5;     // binned pixels
  constexpr int kObjectWindow = 25;  // binned pixels
  close_square(map, kHoleWindow);
  open_square(map, kObjectWindow);
}

// Near white the rebuild holds the dark frame's own pixel within the reference's doubt, which is
// right where the two agree. Where a thing moved it keeps the thing itself, whenever the thing is
// not far darker than what the reference shows there, and a dark frame's ghost reaches the fusion.
// So within `moved` (0 to kFullWeight, binned), where it is as large as an object and has no
// thin parts, the dark frame first gives way to the reference in its tones, with the hue that the
// reference shows near white. Smaller areas, as along an edge a little off, keep the doubt.
void give_way_where_moved(const GpuFrame& dark, const GpuFrame& reference, const ToneCurves& curves,
                          const cv::Mat& moved) {
  constexpr int kSoftEdge = 3;  // binned pixels, the side of the square that softens it
  cv::Mat object = moved.clone();
  keep_objects(object);
  if (cv::countNonZero(object) == 0) return;
  box_mean(object, kSoftEdge);
  const GpuFrame prediction = retoned(reference, curves);
  ocl_reference_chroma_near_white(*reference.y, *reference.uv, *prediction.y, *prediction.uv);
  blend_into(dark, prediction, object);
}

// 255 where the two dark frames, binned, differ by more than a tone relation and some noise
// explain, over a few pixels and grown a little; empty unless there are two. Where the reference
// alone differs from a dark frame, that may be how it compresses its highlights, as over a hazy
// hill; where a thing moved, the dark frames differ from each other too.
cv::Mat dark_frames_differ(const std::vector<cv::Mat>& dark_bgr) {
  constexpr int kTolerance = 12;  // levels of the brighter dark frame
  constexpr int kMeanWindow = 9;  // binned pixels
  constexpr int kGrowth = 5;      // binned pixels
  if (dark_bgr.size() != 2) return {};
  const cv::Mat darker = box_mean_of(match_to_reference(dark_bgr[0], dark_bgr[1]), kMeanWindow);
  const cv::Mat brighter = box_mean_of(dark_bgr[1], kMeanWindow);
  cv::Mat differ = max_channel_difference(darker, brighter) > kTolerance;
  dilate_square(differ, kGrowth);
  return differ;
}

// A BGR image's luma, in float.
cv::Mat luma_of(const cv::Mat& bgr) {
  cv::Mat luma;
  cv::cvtColor(bgr, luma, cv::COLOR_BGR2GRAY);
  luma.convertTo(luma, CV_32F);
  return luma;
}

// How much fine detail a float luma, or the difference of two, holds about each pixel: the root
// mean square, over a window, of what a small box mean takes away. A smooth ramp holds none.
cv::Mat local_luma_detail(const cv::Mat& luma, int window) {
  constexpr int kDetailWindow = 5;  // binned pixels
  cv::Mat smooth;
  cv::blur(luma, smooth, {kDetailWindow, kDetailWindow});
  cv::Mat detail = luma - smooth;
  cv::blur(detail.mul(detail), detail, {window, window});
  cv::sqrt(detail, detail);
  return detail;
}

// The same for a BGR image's luma.
cv::Mat local_detail(const cv::Mat& bgr, int window) {
  return local_luma_detail(luma_of(bgr), window);
}

// How much fine detail the binned reference, each dark frame and each dark frame's prediction
// from the reference hold about every pixel, as local_detail() measures it over one window.
struct FineDetail {
  static constexpr int kWindow = 9;    // binned pixels
  static constexpr float kSmooth = 6;  // levels of detail, under which an image is smooth
  cv::Mat reference;
  std::vector<cv::Mat> dark;
  std::vector<cv::Mat> predicted;
};

FineDetail fine_detail(const cv::Mat& reference, const std::vector<cv::Mat>& dark_bgr,
                       const std::vector<cv::Mat>& predicted) {
  FineDetail detail;
  detail.reference = local_detail(reference, FineDetail::kWindow);
  for (size_t i = 0; i < dark_bgr.size(); ++i) {
    detail.dark.push_back(local_detail(dark_bgr[i], FineDetail::kWindow));
    detail.predicted.push_back(local_detail(predicted[i], FineDetail::kWindow));
  }
  return detail;
}

// 255 where dark frame `i` strays from its prediction only in detail that the reference does not
// show: over a wide window the two agree in their means, the reference is smooth, and the
// prediction holds little of the dark frame's detail, as over water near white whose ripples moved
// between the exposures. A rebuild there would paste a flat, milky patch over ripples that are no
// ghost. A thing that moved differs in its mean, and so does the whole window about it.
cv::Mat only_detail_strays(const cv::Mat& dark, const cv::Mat& predicted, const FineDetail& detail,
                           size_t i) {
  constexpr int kMeanWindow = 25;      // binned pixels
  constexpr int kMeanTolerance = 16;   // levels of the dark frame
  constexpr float kLostDetail = 0.7f;  // of the dark frame's detail
  cv::Mat means_differ =
      max_channel_difference(box_mean_of(dark, kMeanWindow), box_mean_of(predicted, kMeanWindow)) >
      kMeanTolerance;
  dilate_square(means_differ, kMeanWindow);
  const cv::Mat smooth = detail.reference < FineDetail::kSmooth;
  const cv::Mat flat = detail.predicted[i] < kLostDetail * detail.dark[i];
  return smooth & flat & ~means_differ;
}

// 255 where both dark frames show waves that the reference has lost, as over water near the sun:
// the dark frames hold alike much ripple detail, once in one another's tones, and alike means over
// a wide window, but the ripples themselves stand apart in the two, and each frame lies near its
// prediction there while the reference holds far less of that detail. The reference loses them in
// its glare, where it is bright; in its longer exposure, which blurs moving water into a smooth
// sheen however well exposed; or in a flare's haze, which lifts the water towards the glare and
// leaves only a faint trace of the ripples. Nothing moved there but the ripples, which no frame
// can rebuild from another: the prediction, from a reference that shows them as a flat veil, would
// paste flat blocks over the water. A thing that moved over a textured ground is not taken for
// them: where the reference alone shows it, the dark frames show the same ground, not ripples
// apart; and below the glare, where the reference shows a texture of its own that is more than a
// trace, or any texture well below the haze, the dark frames' other one may be a thing that passed
// over it. Empty unless there are two dark frames.
cv::Mat waves_the_reference_lost(const cv::Mat& reference, const std::vector<cv::Mat>& dark_bgr,
                                 const std::vector<cv::Mat>& predicted, const FineDetail& detail) {
  constexpr int kMeanWindow = 31;          // binned pixels
  constexpr int kDarksTolerance = 12;      // levels of the brighter dark frame
  constexpr int kPredictedTolerance = 16;  // levels of each dark frame
  constexpr float kAlikeDetail = 2;        // the larger detail over the smaller, at most
  constexpr float kApartDetail = 0.7f;     // of the brighter dark frame's detail, at least
  constexpr float kLostDetail = 0.5f;      // of the dark frame's detail, at most, in the prediction
  constexpr int kGlareLevel = 200;         // the reference's largest channel, in the window's mean
  constexpr int kHazeLevel = 170;          // the same, from which a flare's haze may veil them
  constexpr float kTraceDetail = 0.5f;     // of the brighter dark frame's detail, under, in a trace
  if (dark_bgr.size() != 2) return {};
  const cv::Mat darker = match_to_reference(dark_bgr[0], dark_bgr[1]);
  const cv::Mat darker_detail = local_detail(darker, FineDetail::kWindow);
  const cv::Mat& brighter_detail = detail.dark[1];
  const cv::Mat apart =
      local_luma_detail(luma_of(darker) - luma_of(dark_bgr[1]), FineDetail::kWindow);
  cv::Mat waves = (darker_detail < kAlikeDetail * brighter_detail) &
                  (brighter_detail < kAlikeDetail * darker_detail) &
                  (apart > kApartDetail * brighter_detail);
  const cv::Mat brighter_mean = box_mean_of(dark_bgr[1], kMeanWindow);
  waves &=
      max_channel_difference(box_mean_of(darker, kMeanWindow), brighter_mean) <= kDarksTolerance;
  for (size_t i = 0; i < dark_bgr.size(); ++i) {
    const cv::Mat dark_mean = i == 1 ? brighter_mean : box_mean_of(dark_bgr[i], kMeanWindow);
    waves &= max_channel_difference(dark_mean, box_mean_of(predicted[i], kMeanWindow)) <=
             kPredictedTolerance;
    waves &= detail.predicted[i] < kLostDetail * detail.dark[i];
  }
  cv::Mat brightest = map_pixels(
      [](const cv::Vec3b& ref) {
        return std::max({ref[0], ref[1], ref[2]});
      },
      reference);
  box_mean(brightest, kMeanWindow);
  const cv::Mat smooth = detail.reference < FineDetail::kSmooth;
  const cv::Mat hazed =
      (brightest >= kHazeLevel) & (detail.reference < kTraceDetail * brighter_detail);
  return waves & ((brightest >= kGlareLevel) | smooth | hazed);
}

// Which of a pixel's channels clip (bit c for channel c), in the reference's tones: those that
// the motion masks leave out.
int clipped_channels(const cv::Vec3b& pixel) {
  int clipped = 0;
  for (int c = 0; c < 3; ++c) clipped |= pixel[c] >= kUnpredictiveLevel ? 1 << c : 0;
  return clipped;
}

// The sets of clipped_channels() that clip two channels, each leaving the third open, and all
// three.
constexpr int kClipsGreenAndRed = 0b110;
constexpr int kClipsBlueAndRed = 0b101;
constexpr int kClipsBlueAndGreen = 0b011;
constexpr int kAllClipped = 0b111;
constexpr int kJustBelowClipping = kUnpredictiveLevel - 1;  // a level of the reference

bool clips_two_channels(int clipped) {
  return clipped == kClipsBlueAndGreen || clipped == kClipsBlueAndRed ||
         clipped == kClipsGreenAndRed;
}

// The channel that a pixel which clips two of them leaves open.
int open_channel(int clipped) {
  return clipped == kClipsGreenAndRed ? 0 : clipped == kClipsBlueAndRed ? 1 : 2;
}

// A strong colour, such as a yellow, that the reference clips in two channels. Where it shows a
// pale one, the prediction of the clipped channels lies near what the dark frames see of it.
bool clips_to_strong_colour(const cv::Vec3b& pixel) {
  constexpr int kStrongBelow = 200;  // the level of the open channel
  const int clipped = clipped_channels(pixel);
  return clips_two_channels(clipped) && pixel[open_channel(clipped)] < kStrongBelow;
}

// 255 where the dark frame shows, in some channel that the reference clips, under `percent` of the
// level at which it sees the reference just below clipping. At 100, what is left is where the dark
// frame can show what clipped there; along the edge of a clipped area the reference's blur clips
// what the dark frame shows darker, as a bright letter takes in some of the red about it.
cv::Mat darker_than_clipping(const cv::Mat& reference, const cv::Mat& dark,
                             const ToneCurves& curves, int percent) {
  cv::Vec3i least;
  for (int c = 0; c < 3; ++c) least[c] = curves[c].at<uchar>(kJustBelowClipping) * percent / 100;
  return mark_pixels(
      [least](const cv::Vec3b& ref, const cv::Vec3b& own) {
        const int clipped = clipped_channels(ref);
        for (int c = 0; c < 3; ++c) {
          if ((clipped & (1 << c)) != 0 && own[c] < least[c]) return true;
        }
        return false;
      },
      reference, dark);
}

constexpr int kFarDarker = 50;   // percent of the level the dark frame sees there
constexpr int kDarkerNear = 80;  // percent, near a far darker area

// 255 where the dark frame is far darker, in a channel that the reference clips, than anything that
// clips it can be: the reference saw a thing there at least as bright as its clipping, and the dark
// frame saw another, as where a yellow thing moved over a white one. The agreement test cannot
// tell this, since a clipped channel only bounds the scene from below, and the dark frame's own
// pixel would stand for the reference's white. A pixel counts where it shows under half the level
// at which the dark frame sees the reference just below clipping, over an area as large as a thing
// or within `seen_moving` (255 or 0, binned, or empty), and wherever such a pixel joins them, as
// along a thin arm far out from its body, and near such an area under four fifths of it, as the
// thing's paler parts do.
cv::Mat darker_than_clipping_allows(const cv::Mat& reference, const cv::Mat& dark,
                                    const ToneCurves& curves, const cv::Mat& seen_moving) {
  constexpr int kThingWindow = 5;  // binned pixels
  constexpr int kNearWindow = 25;  // binned pixels
  const cv::Mat far_darker = darker_than_clipping(reference, dark, curves, kFarDarker);
  cv::Mat body = far_darker.clone();
  open_square(body, kThingWindow);
  if (!seen_moving.empty()) body |= seen_moving;
  if (cv::countNonZero(body) == 0) return body;
  const cv::Mat thing = regions_touching(far_darker, body);
  cv::Mat near = thing.clone();
  dilate_square(near, kNearWindow);
  return thing | (near & darker_than_clipping(reference, dark, curves, kDarkerNear));
}

// 255 where a thing that moved lies over the reference's white while the other dark frame shows
// that white as its clipping allows: `moved` (0 to kFullWeight, binned) marks it where it is as
// large as an object and the two dark frames differ there too (`darks_differ`, 255 or 0). Such a
// thing, over the rim of a white sky above a ridge, may show far darker than the white in a strip
// too thin to count as a thing by itself; this says that it belongs to the thing. Where the dark
// frames merely hold the top of their tones differently, as over glittering water, both are
// darker than the white allows, or the reference clips only some channels.
cv::Mat moved_over_white(const cv::Mat& reference, const cv::Mat& other_dark,
                         const ToneCurves& other_curves, const cv::Mat& moved,
                         const cv::Mat& darks_differ) {
  constexpr int kReach = 3;  // binned pixels, to the thing's rim
  cv::Mat thing = (moved > 0) & darks_differ;
  keep_objects(thing);
  if (cv::countNonZero(thing) == 0) return thing;
  dilate_square(thing, kReach);
  const cv::Mat white = mark_pixels(
      [](const cv::Vec3b& ref) { return clipped_channels(ref) == kAllClipped; }, reference);
  return thing & white & ~darker_than_clipping(reference, other_dark, other_curves, kDarkerNear);
}

// Binned pixels, the side of the square by which what is darker than clipping allows grows, as the
// dark frames' difference grows.
constexpr int kTooDarkGrowth = 5;

// 255 where a thing that moved lies over white in the dark frame, too thin to count by itself,
// grown by kTooDarkGrowth; empty where the other dark frame sees no thing there. `too_dark` is what
// of the thing counts by itself, and `moved` and `darks_differ` are as moved_over_white() takes
// them.
cv::Mat thin_over_white(const cv::Mat& reference, const cv::Mat& dark, const ToneCurves& curves,
                        const cv::Mat& other_dark, const ToneCurves& other_curves,
                        const cv::Mat& moved, const cv::Mat& darks_differ,
                        const cv::Mat& too_dark) {
  const cv::Mat seen_moving =
      moved_over_white(reference, other_dark, other_curves, moved, darks_differ);
  if (cv::countNonZero(seen_moving) == 0) return {};
  cv::Mat thin = darker_than_clipping_allows(reference, dark, curves, seen_moving) & ~too_dark;
  dilate_square(thin, kTooDarkGrowth);
  return thin;
}

// 255 where the reference clips two channels to a strong colour and the dark frame is far brighter
// than predicted in the third, over an area as large as a thing: the reference alone shows a bright
// thing there, say a yellow one, and the dark frame what lay behind it. The rebuild cannot mend
// that: the prediction of a clipped channel is the tone of everything that clips it, far darker
// than a bright thing, and would lie there as a dull blotch, while the dark frame's own pixels
// would tear the thing. Near such an area, what the motion mask found where the reference shows
// such a colour or white, as where the dark frame is darker than predicted, belongs to the same
// thing: its colour, or the white that a bright thing also clips to.
cv::Mat shown_by_reference_alone(const cv::Mat& reference, const cv::Mat& dark,
                                 const cv::Mat& predicted, const cv::Mat& moved) {
  constexpr int kNearWindow = 25;  // binned pixels
  constexpr int kBrighter = 20;    // levels of the dark frame
  constexpr int kThingWindow = 5;  // binned pixels
  cv::Mat shown = mark_pixels(
      [](const cv::Vec3b& ref, const cv::Vec3b& own, const cv::Vec3b& guess) {
        if (!clips_to_strong_colour(ref)) return false;
        const int open = open_channel(clipped_channels(ref));
        return own[open] > guess[open] + kBrighter;
      },
      reference, dark, predicted);
  open_square(shown, kThingWindow);
  if (cv::countNonZero(shown) == 0) return shown;
  cv::Mat near = shown.clone();
  dilate_square(near, kNearWindow);
  const cv::Mat strong_or_white = mark_pixels(
      [](const cv::Vec3b& ref) {
        return clips_to_strong_colour(ref) || clipped_channels(ref) == kAllClipped;
      },
      reference);
  return shown | (near & strong_or_white & (moved > 0));
}

// The side of the square that softens a fill's edge, in binned pixels.
constexpr int kFillSoftEdge = 3;

// Blends a binned fill (BGR, float) into the dark frame where `filled` (0 to kFullWeight, binned)
// says, with a soft edge.
void blend_fill(const GpuFrame& dark, const cv::Mat& fill, const cv::Mat& filled) {
  if (cv::countNonZero(filled) == 0) return;
  cv::Mat fill_bgr;
  fill.convertTo(fill_bgr, CV_8UC3);
  cv::resize(fill_bgr, fill_bgr, dark.size(), 0, 0, cv::INTER_LINEAR);
  cv::Mat weight = filled.clone();
  box_mean(weight, kFillSoftEdge);
  blend_into(dark, upload_frame(bgr_to_nv12(fill_bgr)), weight);
}

// Within `shown` (255 or 0, binned), the dark frame takes the colour that it shows nearby where the
// reference clips the same channels and the dark frame agrees with it, as where it shows the thing
// itself: the tone in which it sees that thing. `moved` (0 to kFullWeight) marks where it does not
// agree. Returns the weight (0 to kFullWeight, binned) of what it filled; where it sees nothing
// alike nearby, it fills nothing.
cv::Mat fill_from_alike(const GpuFrame& dark, const cv::Mat& reference, const cv::Mat& dark_bgr,
                        const cv::Mat& shown, const cv::Mat& moved) {
  constexpr int kAlikeWindow = 31;    // binned pixels
  constexpr float kFewAlike = 0.05f;  // of the window's pixels
  const cv::Mat clipped =
      map_pixels([](const cv::Vec3b& ref) { return clipped_channels(ref); }, reference);
  cv::Mat around_shown = shown.clone();
  dilate_square(around_shown, kFillSoftEdge);
  const cv::Mat agrees = (moved == 0) & ~around_shown;
  cv::Mat dark_float;
  dark_bgr.convertTo(dark_float, CV_32FC3);
  cv::Mat fill = dark_float.clone();
  cv::Mat filled(dark_bgr.size(), CV_8UC1, cv::Scalar(0));
  for (const int clips : {kClipsBlueAndGreen, kClipsBlueAndRed, kClipsGreenAndRed, kAllClipped}) {
    const cv::Mat of_kind = clipped == clips;
    const cv::Mat here = shown & of_kind;
    if (cv::countNonZero(here) == 0) continue;
    // Only the windows about the pixels to fill are summed, over the box that they reach. The
    // values are whole levels and the weights 0 or 1, so each window's sum is exact, and the same
    // as over the whole frame.
    const cv::Rect box = cv::boundingRect(here);
    const cv::Rect reach = grown_within(box, kAlikeWindow / 2, here.size());
    const cv::Rect within = box - reach.tl();
    cv::Mat alike;
    cv::Mat(agrees(reach) & of_kind(reach)).convertTo(alike, CV_32F, 1.0 / kMarked);
    cv::Mat alike3;
    cv::merge(std::vector<cv::Mat>(3, alike), alike3);
    cv::Mat sum;
    cv::blur(dark_float(reach).mul(alike3), sum, {kAlikeWindow, kAlikeWindow});
    cv::Mat count;
    cv::blur(alike, count, {kAlikeWindow, kAlikeWindow});
    const cv::Mat enough = here(box) & (count(within) > kFewAlike);
    cv::Mat count3;
    cv::merge(std::vector<cv::Mat>(3, cv::max(count(within), kFewAlike)), count3);
    cv::Mat(sum(within) / count3).copyTo(fill(box), enough);
    filled(box).setTo(kFullWeight, enough);
  }
  blend_fill(dark, fill, filled);
  return filled;
}

// Within `lost` (255 or 0, binned), where the reference clips white, the dark frame takes the tone
// that it shows of the same white surface: where `lenders` (255 or 0) says that it agrees with the
// reference, on the reference's white that joins the lost pixel's. The curves cannot tell that
// tone, since everything that clips white has one level in the reference, and their top lies at
// whatever clips most, as a pale wall, not at the white surface at hand. A white surface with too
// few lenders of its own, as a small white mark that a thing covered whole, is left alone. Returns
// the weight (0 to kFullWeight, binned) of what it filled.
cv::Mat fill_from_same_white(const GpuFrame& dark, const cv::Mat& reference,
                             const cv::Mat& dark_bgr, const cv::Mat& lost, const cv::Mat& lenders) {
  // Binned pixels on the surface, a twentieth of a window as wide as a thing.
  constexpr int kFewLenders = 48;
  constexpr double kFarWeight = 1e-3;  // of the surface's fit, for what no window reaches
  const cv::Mat white = mark_pixels(
      [](const cv::Vec3b& ref) { return clipped_channels(ref) == kAllClipped; }, reference);
  const cv::Mat here = lost & white;
  cv::Mat filled(dark_bgr.size(), CV_8UC1, cv::Scalar(0));
  if (cv::countNonZero(here) == 0) return filled;
  cv::Mat around_lost = lost.clone();
  dilate_square(around_lost, kFillSoftEdge);
  const cv::Mat lending = lenders & white & ~around_lost;
  cv::Mat surfaces;
  cv::Mat stats;
  cv::Mat centroids;
  const int count = cv::connectedComponentsWithStats(white, surfaces, stats, centroids, 8, CV_32S);
  cv::Mat fill;
  dark_bgr.convertTo(fill, CV_32FC3);
  for (int surface = 1; surface < count; ++surface) {
    const cv::Rect box(
        stats.at<int>(surface, cv::CC_STAT_LEFT), stats.at<int>(surface, cv::CC_STAT_TOP),
        stats.at<int>(surface, cv::CC_STAT_WIDTH), stats.at<int>(surface, cv::CC_STAT_HEIGHT));
    const cv::Mat on_surface = surfaces(box) == surface;
    const cv::Mat to_fill = here(box) & on_surface;
    if (cv::countNonZero(to_fill) == 0) continue;
    const cv::Mat lend = lending(box) & on_surface;
    if (cv::countNonZero(lend) < kFewLenders) continue;
    plane_from_lenders(dark_bgr(box), lend, to_fill, kFarWeight).copyTo(fill(box), to_fill);
    filled(box).setTo(kFullWeight, to_fill);
  }
  blend_fill(dark, fill, filled);
  return filled;
}

// Where the alignment had nothing of a dark frame to show, the warp stretched the frame's last
// pixels over it: a streak that no frame saw, which the rebuild keeps wherever the reference is
// bright. `unfilled` holds the dark frames' cells (each empty where the alignment does not tell);
// `ref_bgr` and `dark_bgr`, binned, the reference and the dark frames as they came; `size`, the
// frames' own size.
class StretchedEdges {
 public:
  StretchedEdges(std::span<const cv::Mat> unfilled, cv::Size size, const cv::Mat& ref_bgr,
                 std::span<const cv::Mat> dark_bgr)
      : size_(size), ref_bgr_(ref_bgr), dark_bgr_(dark_bgr) {
    for (const cv::Mat& cells : unfilled)
      masks_.push_back(unfilled_mask(cells, size, ref_bgr.size()));
    if (std::ranges::any_of(masks_, [](const cv::Mat& mask) { return !mask.empty(); }))
      clips_ = channel_max(ref_bgr) >= kClippedLevel;
  }

  // Full size: kFullWeight where dark frame `i` takes the reference over its stretch, 0 elsewhere;
  // or empty. It takes it only where the reference clips no channel, since the curves that carry
  // the reference to the frame's tones know nothing of the level there, and where the frame agrees
  // with it just inside the stretch (agrees_beside()): over water whose waves the long exposure
  // smooths, the reference would lay a flat band.
  cv::Mat from_reference(size_t i) const {
    if (i >= masks_.size() || masks_[i].empty()) return {};
    return full_weight(masks_[i] & ~clips_ & agrees_beside(dark_bgr_[i], ref_bgr_, masks_[i]));
  }

  // Full size: kFullWeight where frame 1 takes frame 0 over its stretch, 0 elsewhere; or empty. A
  // hand's shake leaves frame 0 its own view of the edge that frame 1 lost, and it stands in where
  // the reference clips some channel, where frame 0 is covered and agrees with frame 1 just inside
  // the stretch.
  cv::Mat from_first() const {
    if (masks_.size() < 2 || masks_[1].empty()) return {};
    cv::Mat mask = masks_[1] & clips_ & agrees_beside(dark_bgr_[0], dark_bgr_[1], masks_[1]);
    if (!masks_[0].empty()) mask.setTo(0, masks_[0]);
    return full_weight(mask);
  }

 private:
  cv::Mat full_weight(const cv::Mat& mask) const {
    if (cv::countNonZero(mask) == 0) return {};
    cv::Mat weight(mask.size(), CV_8UC1, cv::Scalar(0));
    weight.setTo(kFullWeight, mask);
    return enlarged(weight, size_);
  }

  cv::Size size_;
  const cv::Mat& ref_bgr_;
  std::span<const cv::Mat> dark_bgr_;
  std::vector<cv::Mat> masks_;  // binned, per dark frame, or empty
  cv::Mat clips_;               // binned: where the reference clips some channel, if any mask
};

}  // namespace

void rebuild_dark_frame(const GpuFrame& dark, const GpuFrame& reference, DarkRebuild rule) {
  const ClImage weight = exposure_weight(reference, rule);
  ToneCurves curves = fit_curves(quarter_bgr(dark), quarter_bgr(reference), ToneShift::kDarken);
  if (rule.fix_curves) fix_dark_curve_3(curves, kDarkCurveFixLevel);
  replace_by_reference(dark, reference, curves, weight);
}

void rebuild_flash_dark_frames(std::span<const GpuFrame> darks, const GpuFrame& reference,
                               std::span<const cv::Mat> unfilled) {
  constexpr int kMotionTolerance = 10;  // grey levels of the dark frame off its prediction
  const ClImage well_exposed = exposure_weight(reference, kRebuildBelowHighlights);
  const cv::Mat ref_bgr = quarter_bgr(reference);
  std::vector<cv::Mat> dark_bgr;
  for (const GpuFrame& dark : darks) dark_bgr.push_back(quarter_bgr(dark));
  std::vector<ToneCurves> all_curves;
  for (const cv::Mat& dark : dark_bgr) {
    all_curves.push_back(fit_curves(dark, ref_bgr, ToneShift::kDarken));
  }
  const cv::Mat darks_differ = dark_frames_differ(dark_bgr);
  std::vector<cv::Mat> all_predicted;
  for (const ToneCurves& curves : all_curves)
    all_predicted.push_back(apply_curve_3(ref_bgr, curves));
  // Over waves that the reference veils, in its glare, blur or haze, each dark frame keeps its own
  // pixels, however well the reference seems exposed there, and nothing in them counts as a thing
  // that moved.
  constexpr int kWavesSoftEdge = 3;  // binned pixels, the side of the square that softens it
  const FineDetail detail = fine_detail(ref_bgr, dark_bgr, all_predicted);
  const cv::Mat waves = waves_the_reference_lost(ref_bgr, dark_bgr, all_predicted, detail);
  cv::Mat keep_waves;  // full size, 0 to kFullWeight
  if (!waves.empty()) {
    keep_waves = cv::Mat(waves.size(), CV_8UC1, cv::Scalar(0));
    keep_waves.setTo(kFullWeight, waves);
    box_mean(keep_waves, kWavesSoftEdge);
    keep_waves = enlarged(keep_waves, darks[0].size());
  }
  const StretchedEdges edges(unfilled, darks[0].size(), ref_bgr, dark_bgr);
  for (size_t i = 0; i < darks.size(); ++i) {
    const GpuFrame& dark = darks[i];
    const ToneCurves& curves = all_curves[i];
    const cv::Mat& predicted = all_predicted[i];
    cv::Mat moved = repair_weight(get_mask_ll(ref_bgr, dark_bgr[i], kMotionTolerance));
    moved.setTo(0, only_detail_strays(dark_bgr[i], predicted, detail, i));
    cv::Mat too_dark = darker_than_clipping_allows(ref_bgr, dark_bgr[i], curves, {});
    if (!waves.empty()) {
      moved.setTo(0, waves);
      too_dark.setTo(0, waves);
    }
    // What of a thing that moved lies over white, too thin to count by itself, is filled as the
    // white about it wherever that white has enough lenders, and elsewhere kept as before.
    const size_t other = 1 - i;
    const cv::Mat thin = darks_differ.empty()
                             ? cv::Mat()
                             : thin_over_white(ref_bgr, dark_bgr[i], curves, dark_bgr[other],
                                               all_curves[other], moved, darks_differ, too_dark);
    moved.setTo(kFullWeight, too_dark);
    const cv::Mat shown = shown_by_reference_alone(ref_bgr, dark_bgr[i], predicted, moved);
    if (cv::countNonZero(shown) > 0) {
      moved.setTo(0, fill_from_alike(dark, ref_bgr, dark_bgr[i], shown, moved) > 0);
    }
    // Where the dark frame is darker than the reference's clipping allows, it saw a thing that
    // moved, whether or not the other dark frame saw the same thing there. What the reference
    // clips to white there, the dark frame then shows as it shows that white about the thing,
    // over what gave way.
    dilate_square(too_dark, kTooDarkGrowth);
    const cv::Mat thing_moved = darks_differ.empty() ? too_dark : (darks_differ | too_dark);
    give_way_where_moved(dark, reference, curves, moved & thing_moved);
    const cv::Mat lost = thin.empty() ? too_dark : (too_dark | thin);
    if (cv::countNonZero(lost) > 0) {
      constexpr int kAtClipping = 100;  // percent
      const cv::Mat lenders =
          (moved == 0) & ~darker_than_clipping(ref_bgr, dark_bgr[i], curves, kAtClipping);
      moved.setTo(0, fill_from_same_white(dark, ref_bgr, dark_bgr[i], lost, lenders) > 0);
    }
    cv::Mat weight = enlarged(moved, dark.size());
    cv::max(weight, MappedMat(well_exposed), weight);
    if (!keep_waves.empty()) weight -= keep_waves;
    if (const cv::Mat edge = edges.from_reference(i); !edge.empty()) cv::max(weight, edge, weight);
    replace_by_reference(dark, reference, curves, ClImage(weight));
  }
  if (const cv::Mat weight = edges.from_first(); !weight.empty()) {
    const ToneCurves to_second = fit_curves(dark_bgr[1], dark_bgr[0], ToneShift::kBrighten);
    replace_by_reference(darks[1], darks[0], to_second, ClImage(weight));
  }
}

}  // namespace qohdr
