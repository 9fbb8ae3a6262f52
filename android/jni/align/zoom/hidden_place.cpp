#include "align/zoom/hidden_place.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <vector>

#include "align/zoom/frame_tones.h"
#include "align/zoom/hue_lost.h"
#include "align/zoom/image_steps.h"
#include "deghost/tone_curves.h"
#include "image/color_curves.h"
#include "image/components.h"
#include "image/levels.h"
#include "neon/color.h"

namespace qohdr::zoom::hidden_fill {
namespace {

// The place's sizes, in pixels across at 2048 x 1536.
constexpr int kEdge = 9;    // the ellipse of the thing's edge
constexpr int kSolid = 15;  // a square of the hidden place
constexpr int kNotch = 81;  // the widest notch closed

// Pixels across the mean over which a frame's hue is compared with the reference's, and the levels
// of the larger chroma channel's mean difference from which on it differs.
constexpr int kChromaWindow = 5;  // chroma pixels
constexpr int kHueChanged = 16;

// Where the hue differs by `most`, a chroma difference of the chroma's size in levels of the larger
// channel: where its mean over kChromaWindow passes kHueChanged, in a CV_8UC1 mask of the luma's
// `size`, alike over each 2 x 2 block.
cv::Mat hue_changed_at(const cv::Mat& most, cv::Size size) {
  cv::Mat mean, wide;
  cv::blur(most, mean, {kChromaWindow, kChromaWindow});
  cv::resize(mean > kHueChanged, wide, size, 0, 0, cv::INTER_NEAREST);
  return wide;
}

// Where the reference nears white and the frame's hue differs from the hue that it shows of what
// the reference shows there, its tint read on `white_still` (CV_8UC1, of the area's size): a
// CV_8UC1 mask of the area's size. Only near white does the hue speak: elsewhere the luma does,
// and the darker frame's hue is weaker than the reference's and missed by the curves on a
// saturated one. There, as far as the reference keeps its hue in its least primary, the frame's
// chroma, its primaries brightened to clip where the reference's do, is compared with the
// reference's, as the cut-out's outline compares them; as far as the reference has lost its hue,
// its white hides a tint that the frame shows of a sky, so the frame's own chroma is compared with
// the reference's plus that tint, as the frame shows it on the still white around. Where no still
// white lies near, the tint drawn on from afar may be another part of the sky's: it may explain a
// difference away, but never make one, so the frame's chroma must stand off the reference's both
// with it and without it. Drawn on past a thing's white onto a sky whose hue the frame shows as
// the reference does, it made a difference out of its own, and the outline kept a part of the sky
// there, which took a grey block of the reference's white. The tint is measured on the fill's
// cells.
cv::Mat hue_differs_from_the_white(const Place& place, const cv::Mat& white_still) {
  const cv::Mat& reference = place.reference;
  const cv::Mat& frame_uv = place.frame.uv;
  const cv::Mat& reference_uv = place.reference_uv;
  cv::Mat own, seen, brightened;
  frame_uv.convertTo(own, CV_32FC2);
  reference_uv.convertTo(seen, CV_32FC2);
  brightened_chroma(place.primaries.frame, place.target.curve).convertTo(brightened, CV_32FC2);
  constexpr int kTintReach = 40;  // luma pixels at 2048 x 1536 from a cell that measured the tint
  const float reach = static_cast<float>(place.scale.length(kTintReach)) / place.cells.side;
  const Tint tint = tint_under_the_white(frame_uv, reference_uv, white_still, reach, place.cells);
  const cv::Mat off_the_reference = own - seen;
  cv::Mat beside_the_tint;
  cv::subtract(off_the_reference, tint.uv, beside_the_tint);
  cv::Mat kept;
  cv::resize(hue_kept_at(place.primaries.reference), kept, place.chroma.size(), 0, 0,
             cv::INTER_AREA);
  cv::Mat lost_white = larger_channel(beside_the_tint);
  const cv::Mat with_and_without = cv::min(lost_white, larger_channel(off_the_reference));
  with_and_without.copyTo(lost_white, ~tint.known);
  const cv::Mat differs = lost_white + kept.mul(larger_channel(brightened - seen) - lost_white);
  return hue_changed_at(differs, place.area.size()) & (reference >= kNearlyClipped);
}

// At p of `area`, where the reference is white and the frame's hue differs at p + shift, where that
// part of the thing comes from (hue_differs_from_the_white(), the tint read on the white that
// stood still): a CV_8UC1 mask of the area's size. The curve may take a pale golden rim of the
// thing to the tone of the white cloth that the reference shows where the thing went, and the
// luma tells them apart nowhere; trimmed, the rim took the reference's clipped thing, darkened
// flat, and the cloth's white around it. Where the reference shows its own tones at p, the outline
// rests on the luma there.
cv::Mat hue_comes_changed(const Place& place) {
  const Outline& found = place.found;
  const cv::Mat white_still =
      ~(found.changed | found.mask | place.shows) & (place.reference >= kClippedLevel);
  return at_offset(hue_differs_from_the_white(place, white_still), cv::Rect({}, place.area.size()),
                   place.shift) &
         (place.reference >= kClippedLevel);
}

// The level of a 1 x 256 CV_32F histogram below which `share` of its `total` pixels lie.
int level_below(const cv::Mat& histogram, double share, int total) {
  int level = 0;
  for (double below = histogram.at<float>(0); level < 255 && below < share * total;) {
    below += histogram.at<float>(++level);
  }
  return level;
}

// The levels of the frame's `still` white, where `reference` clips, below and above all but a
// tenth of its pixels at either end: the tones that the frame shows of that white, of its `known`
// pixels. Or none, where the frame shows none of it.
struct WhitesTones {
  int darkest, brightest, known;
};
std::optional<WhitesTones> whites_tones(const cv::Mat& frame, const cv::Mat& reference,
                                        const cv::Mat& still) {
  constexpr double kTail = 0.1;  // of the still white's pixels, at either end of its tones
  const cv::Mat seen = still & (reference >= kClippedLevel);
  const int known = cv::countNonZero(seen);
  if (known == 0) return std::nullopt;
  cv::Mat histogram;
  const int channels[] = {0};
  const int bins[] = {256};
  const float range[] = {0, 256};
  const float* ranges[] = {range};
  cv::calcHist(&frame, 1, channels, seen, histogram, 1, bins, ranges);
  return WhitesTones{level_below(histogram, kTail, known), level_below(histogram, 1 - kTail, known),
                     known};
}

// The regions of `place` (CV_8UC1) in which the frame shows its thing, over most of their pixels
// where the reference clips, in tones that it shows of few of the reference's still white across
// the area (its `tones`, whites_tones()): brighter or darker than all but a tenth of it at either
// end. A CV_8UC1 mask of their pixels. Such a patch the fusion takes for highlights or shades that
// the white does not have. A part of the thing in tones that the frame shows of that white may be
// the white's own, and the fill from around, drawn from whatever lies beside, the worse guess: on a
// pale board beside an arm, it spread a grey block and the arm's peach over the board, where the
// thing's pale part had shown it about right. Where the frame shows less of the still white than a
// region covers, nothing tells, and the region stays.
cv::Mat out_of_the_whites_tones(const cv::Mat& place, const cv::Mat& frame,
                                const cv::Mat& reference, const std::optional<WhitesTones>& tones) {
  constexpr double kPaleShare = 0.5;  // of a region's pixels where the reference clips
  if (!tones) return cv::Mat(place.size(), CV_8UC1, cv::Scalar(0));
  const cv::Mat strange = (frame < tones->darkest) | (frame > tones->brightest);
  return regions_where(place, reference >= kClippedLevel, strange, [&](int counted, int marked) {
    return counted > 0 && counted <= tones->known && marked >= kPaleShare * counted;
  });
}

// Where the reference nears white, the pixels in which the frame's hue stands off the white's
// (hue_differs_from_the_white()) in a hue that it shows over a share of where the kept thing lay,
// moved by the shift (`hidden`'s old place): the thing's own hue, which its luma, brightened to
// the clip as the white is, cannot tell. The white's tint is read beyond the reach of the rim that
// the place falls short of (pale_rim_beyond()): the rim's own pixels stand still, and a yellow
// wedge of a disc, read with the white of a pale lid about it, explained itself away. A hue that
// the frame shows of its ground alone, as a distant range's blue under a clipped sky, lies on few
// of the thing's pixels, if any.
cv::Mat in_the_things_hue_off_the_white(const Place& place, const Hidden& hidden) {
  constexpr double kThingsShare = 0.01;  // of the old place's pixels
  const cv::Mat old_place = at_chroma(hidden.old_place, place.chroma.size());
  const int pixels = cv::countNonZero(old_place);
  if (pixels == 0) return cv::Mat(place.area.size(), CV_8UC1, cv::Scalar(0));
  const cv::Mat beyond_the_rim = ~widened_by_ellipse(hidden.mask, 4 * place.edge + 1);
  const cv::Mat white_still = hidden.still & (place.reference >= kClippedLevel) & beyond_the_rim;
  cv::Mat things_hue;
  cv::resize(hue_shown_over(place.frame.uv, place.frame.uv, old_place, kThingsShare * pixels),
             things_hue, place.area.size(), 0, 0, cv::INTER_NEAREST);
  return hue_differs_from_the_white(place, white_still) & things_hue;
}

// Where the reference clips, a pale thing's rim at its old place that the place does not reach:
// the pixels that the frame shows brighter than its still white's tones (whites_tones()), within
// the thing's edge of where the kept thing lay, moved by the shift, or, where the reference nears
// white, in the thing's own hue off the white's (in_the_things_hue_off_the_white()), reached from
// the place through such pixels alone, and beyond what the outline keeps. The outline may fall
// short of the thing's rim where that rim meets the reference's white, and the place with it, and
// where the reference clips the place is not widened over the thing's edge (place_the_thing_hid()):
// a pale disc before a clipped sail kept an arc of itself five pixels wide along the place, which
// the fusion took for the sail's highlights. A darker rim is the ground's, as a range below a
// clipped sky: a thing that the curve takes to white is brighter than the white's tones there. A
// thing whose hue tells it lies off the thing's edge too: the outline fell short of a yellow disc
// by some thirty pixels where it crossed a white lid, and its wedge, brightened to the lid's
// white, stood on the lid in the fusion.
cv::Mat pale_rim_beyond(const Place& place, const Hidden& hidden, const cv::Mat& kept,
                        const std::optional<WhitesTones>& tones) {
  if (!tones) return cv::Mat(kept.size(), CV_8UC1, cv::Scalar(0));
  const cv::Mat brighter = (place.frame.y > tones->brightest) & (place.reference >= kClippedLevel) &
                           widened_by_ellipse(hidden.old_place, 2 * place.edge + 1);
  const cv::Mat pale = (brighter | in_the_things_hue_off_the_white(place, hidden)) & ~kept;
  const cv::Mat step = cv::getStructuringElement(cv::MORPH_RECT, {3, 3});
  cv::Mat reached = hidden.mask.clone();
  for (int i = 0; i < 2 * place.edge; ++i) {
    cv::Mat grown;
    cv::dilate(reached, grown, step);
    grown = (grown & pale) | reached;
    if (cv::countNonZero(grown != reached) == 0) break;
    reached = grown;
  }
  return reached & ~hidden.mask;
}

// Where the other darker frame, brought to the frame's tones, shows what the frame shows, within
// the two frames' grain in the mean over a `window` that many pixels across, or pixel by pixel
// where it is 1 (CV_8UC1 of the area's size): ground that stood still between the two. Within a
// changed level, another stretch of a stone wall, as a disc's look of stones beside the wall,
// passed for the wall itself. Both frames come to grey from their primaries alike: the frame's own
// luma, beside the other's grey, would differ from it by that conversion's rounding, and by more
// where a primary clips.
cv::Mat shown_alike_by_the_other(const Place& place, int window = kMeanWindow) {
  constexpr float kGrainApart = 6;  // levels of the mean difference
  cv::Mat own, others, difference;
  cv::cvtColor(place.primaries.frame, own, cv::COLOR_BGR2GRAY);
  cv::cvtColor(place.others_matched, others, cv::COLOR_BGR2GRAY);
  cv::absdiff(own, others, difference);
  if (window == 1) return difference <= kGrainApart;
  cv::Mat1f levels;
  difference.convertTo(levels, CV_32F);
  return blurred(levels, window) <= kGrainApart;
}

// Where the reference clips a primary of a surface whose hue it keeps, and the frame, in the
// primaries that the reference holds both at p and at p - `shift`, stands plainly nearer to the
// reference darkened at p than at p - shift, in a mean over a window, by the curves fitted on
// `still`: there the frame shows the surface that the reference shows, not the thing moved onto
// it, and differs from it only by the shading that the clip lost. A CV_8UC1 mask, empty of pixels
// where too few still ones fit the curves.
cv::Mat shows_the_surface_not_the_thing(const Place& place, const cv::Mat& still) {
  constexpr float kPlainlyNearer = 1.5f;  // times the mean difference
  const cv::Size size = place.area.size();
  const InPrimaries& primaries = place.primaries;
  if (cv::countNonZero(still) < kFewestStill) return cv::Mat(size, CV_8UC1, cv::Scalar(0));
  const cv::Mat darkened = apply_curve_3(
      primaries.reference, darkening_by_primary(primaries.frame, primaries.reference, still));
  const cv::Mat darkened_there = shifted(darkened, place.shift);
  const cv::Mat seen_there = shifted(primaries.reference, place.shift);
  const cv::Mat within = shifted(cv::Mat(size, CV_8UC1, cv::Scalar(255)), place.shift);
  // The mean difference over the primaries held at both places, from each.
  cv::Mat1f here(size, 0.0f), there(size, 0.0f);
  for (int y = 0; y < size.height; ++y) {
    const cv::Vec3b* own = primaries.frame.ptr<cv::Vec3b>(y);
    const cv::Vec3b* fill = darkened.ptr<cv::Vec3b>(y);
    const cv::Vec3b* fill_there = darkened_there.ptr<cv::Vec3b>(y);
    const cv::Vec3b* seen = primaries.reference.ptr<cv::Vec3b>(y);
    const cv::Vec3b* seen_at = seen_there.ptr<cv::Vec3b>(y);
    const uint8_t* inside = within.ptr<uint8_t>(y);
    for (int x = 0; x < size.width; ++x) {
      if (!inside[x]) continue;
      int held = 0, from_here = 0, from_there = 0;
      for (int c = 0; c < 3; ++c) {
        if (seen[x][c] >= kNearlyClipped || seen_at[x][c] >= kNearlyClipped) continue;
        from_here += std::abs(own[x][c] - fill[x][c]);
        from_there += std::abs(own[x][c] - fill_there[x][c]);
        ++held;
      }
      if (held == 0) continue;
      here(y, x) = static_cast<float>(from_here) / held;
      there(y, x) = static_cast<float>(from_there) / held;
    }
  }
  cv::blur(here, here, {kMeanWindow, kMeanWindow});
  cv::blur(there, there, {kMeanWindow, kMeanWindow});
  return clips_a_primary(primaries.reference) & place.coloured & (there > kPlainlyNearer * here);
}

// Where the reference shows the `kept` thing in its own tones over nearly all of it, the
// outline's pixels in the reference's white beyond the hull of that (CV_8UC1 of the area's size, at
// the reference's place), or none. In the white any warp may agree better than the frame's own
// thing, which lay there too, and the outline reached from a dark disc's rim along a clipped
// lake's far shore, drawn from a shift away; that is no part of the thing, and the frame shows its
// own ground where it came from.
cv::Mat beside_the_thing_shown(const Place& place, const cv::Mat& kept) {
  constexpr double kShownInTones = 0.9;  // of the kept thing's pixels
  const cv::Mat shown = kept & place.keeps_tones;
  const int pixels = cv::countNonZero(kept);
  if (pixels == 0 || cv::countNonZero(shown) < kShownInTones * pixels) {
    return cv::Mat(kept.size(), CV_8UC1, cv::Scalar(0));
  }
  return place.found.mask & ~place.keeps_tones & ~convex_hull_of(shown);
}

// Where neither the frame nor the other darker frame shows its own thing, as far as the outline
// tells where each lies, with the edge that the means blur it by; or empty where the other's thing
// is not told, for one thing alone left out would bend the fit where two alike barely do.
cv::Mat ground_of_both(const Place& place) {
  const std::optional<cv::Point>& moved_to = place.found.others_moved_to;
  if (!moved_to) return {};
  return ~widened_by_ellipse(place.shows | shifted(place.found.mask, *moved_to), place.edge);
}

// Levels of the reference below the clip at which it shows a thing's tones, not its white.
constexpr int kShownDarker = 50;

// Where the reference shows the thing that `outline` holds in tones plainly below its white over
// most of it, those tones draw its body, and the thing's parts that the reference clips, a band
// across it or a pale rim, lie within their hull or a little past it; the outline's pixels over
// the white beyond that (CV_8UC1 of the area's size), the hull widened by the ellipse `margin`
// pixels across, or none. Where the reference clips much of the thing, its toned parts tell too
// little of its shape, and none are.
cv::Mat beyond_the_toned_body(const Place& place, const cv::Mat& outline, int margin) {
  const cv::Mat shown = outline & (place.reference < kClippedLevel - kShownDarker);
  const int shown_pixels = cv::countNonZero(shown);
  if (shown_pixels == 0 || 2 * shown_pixels < cv::countNonZero(outline)) {
    return cv::Mat(outline.size(), CV_8UC1, cv::Scalar(0));
  }
  const cv::Mat body = widened_by_ellipse(convex_hull_of(shown), margin);
  return outline & ~place.keeps_tones & ~body;
}

}  // namespace

cv::Mat clips_a_primary(const cv::Mat& bgr) {
  std::vector<cv::Mat> primaries;
  cv::split(bgr, primaries);
  return cv::max(primaries[0], cv::max(primaries[1], primaries[2])) >= kDarkeningClip;
}

cv::Mat larger_channel(const cv::Mat& uv) {
  cv::Mat planes[2];
  cv::split(cv::abs(uv), planes);
  return cv::max(planes[0], planes[1]);
}

cv::Mat hue_shown_over(const cv::Mat& frame_uv, const cv::Mat& lent, const cv::Mat& over,
                       double fewest) {
  constexpr int kHueBin = 4;  // levels of chroma
  const int channels[] = {0, 1};
  const int bins[] = {kLevels / kHueBin, kLevels / kHueBin};
  const float range[] = {0, kLevels};
  const float* ranges[] = {range, range};
  cv::Mat shown;
  cv::calcHist(&frame_uv, 1, channels, over, shown, 2, bins, ranges);
  // Each bin counts those within a bin of it too.
  cv::boxFilter(shown, shown, -1, {3, 3}, {-1, -1}, false, cv::BORDER_CONSTANT);
  cv::Mat common, shown_at;
  cv::Mat(shown >= fewest).convertTo(common, CV_32F);
  cv::calcBackProject(&lent, 1, channels, common, shown_at, ranges);
  return shown_at > 0;
}

Place::Place(const YuvPlanes& aligned, const Target& target, const Outline& found, cv::Rect area,
             cv::Point shift)
    : aligned(aligned),
      target(target),
      found(found),
      area(area),
      shift(shift),
      chroma(chroma_region(area)),
      frame(aligned(area)),
      reference(target.y(area)),
      reference_uv(target.uv(chroma)),
      primaries{yuv2bgr_neon(frame.y, frame.uv), yuv2bgr_neon(reference, reference_uv)},
      scale(aligned.y.size()),
      cells(scale),
      edge(scale.odd(kEdge)),
      shows(shifted(found.mask, shift)),
      keeps_tones(reference < kClippedLevel),
      coloured(hue_kept_at(primaries.reference) >= kColoured),
      others_matched(
          found.other_bgr.empty()
              ? cv::Mat()
              : matched_to_the_frame(primaries.frame, found.other_bgr, ground_of_both(*this))) {}

cv::Mat regions_holding_a_square(const cv::Mat& mask, int side) {
  cv::Mat opened;
  cv::morphologyEx(mask, opened, cv::MORPH_OPEN,
                   cv::getStructuringElement(cv::MORPH_RECT, {side, side}));
  return regions_touching(mask, opened);
}

cv::Mat outline_kept(const Place& place) {
  const Outline& found = place.found;
  const cv::Mat& outline = found.mask;
  const cv::Mat& shows = place.shows;
  // The frame's hue where the match lies tells a pale thing that the reference clips from its
  // white. Beyond the body that the reference shows a darker thing's tones in, it tells only what
  // the white hides: the frame's hue stands off a white whose hue the reference lost wherever the
  // frame shows a coloured ground, and kept there, the outline drew the ground from a shift away
  // beside the thing, as a distant range's blue, with the twigs before it, in a band across a
  // clipped sky beside a disc. There only the luma witnesses.
  cv::Mat hue_witnessed = hue_comes_changed(place);
  // The mean blurs the reference's edge into its white, and a pale rim of the thing that it clips
  // lies some pixels past the tones.
  hue_witnessed &= ~beyond_the_toned_body(place, outline, 2 * kRim + 1);
  cv::Mat witnessed = found.comes_changed | hue_witnessed;
  if (!found.seen_by_the_other.empty()) witnessed |= found.seen_by_the_other;
  cv::Mat kept = outline & ~(shows & ~witnessed);
  const auto largest = largest_region(kept);
  kept = largest ? cv::Mat(largest->mask) : cv::Mat(place.area.size(), CV_8UC1, cv::Scalar(0));
  kept |= holes_of(kept) & outline;
  // A notch in the outline, open to its edge, where the frame shows its thing at its old place too,
  // lies inside the rigid thing: there the warp after the camera shows another part of the thing,
  // and the warp after the thing the part that belongs, however little better either agrees with
  // the reference, as on water that changed between the exposures. A notch is a share of the
  // thing, and spans more pixels of a larger frame.
  const cv::Mat closed =
      closed_within_the_frame(kept, place.scale.odd(kNotch), place.area, place.aligned.y.size());
  kept |= closed & shifted(closed, place.shift);
  // A mean over a window carries the frame's change a few pixels past its own thing, so along the
  // rim of what is kept, where the frame shows its thing, the thing's match may lie beside the
  // frame's thing, on still ground that the reference does not show there: a sky beside the
  // frame's disc drew a dark line along the reference's disc on a white tower, which the fusion
  // took where the reference clipped the tower. There the warp after the camera shows the frame's
  // thing, and where the warp after the thing plainly misses the reference too, neither warp has
  // what the reference shows, and the fill takes it. Where the match lies on the frame's thing,
  // the warp after the thing shows the thing, however far the curve that brightens it near white
  // takes its grain from the reference's: filled, the thing's rim took pale specks. Where the frame
  // does not show its thing, and the reference is clipped, the warp after the camera shows the
  // white as the frame shows it around, and where the warp after the thing plainly misses that
  // white in the frame's own tones, which its brightened levels near the clip hide, the frame keeps
  // its own pixels: the outline reached a few pixels past the reference's disc onto a clipped wall,
  // and the warp after the thing showed the wall beside the frame's disc some twenty levels darker,
  // a dark line along the disc that the fusion took where the reference clipped the wall. A pale
  // thing's part that the reference clips misses the frame's white around in the frame's tones
  // too, but agrees with the clip, brightened, and the outline keeps it: given to the frame, the
  // rims of pale discs took notches of the ground that they uncovered. Where the frame's white is
  // nearly white itself, the curve clips its shade too, and the warp after the thing that lies
  // darker than the white around and that the curve takes to the clip shows that shade, whether
  // the target keeps its tones where the thing's match lies or clips there too: a grey band and
  // blob along a disc on a white tower. A pale thing's part some fifteen levels short of the clip,
  // brightened, is the thing's own: given to the frame, a disc's rim took a yellow speck. Just
  // past where the reference shows the thing in tones, the warp after the thing that lies brighter
  // than the frame's white around may show a pale ground from beside the frame's thing, or the
  // thing's own pale rim, which the reference clips; where the other darker frame shows what the
  // match, at p + shift, shows, as the frame does, the match is ground that stood still between
  // the two, and the frame keeps its own pixels: cream paint drawn from a shift away laid a
  // crescent over a pale blue band beside a dark disc. For the rim's first pixels, the match lies
  // right beside the frame's thing, which the mean's window takes in, and the pixel alone tells.
  // Where the other darker frame shows what the frame shows, in the mean: both trims below read it.
  const cv::Mat alike_in_the_mean =
      found.other_bgr.empty() ? cv::Mat() : shown_alike_by_the_other(place);
  if (!found.missed_from_still_ground.empty()) {
    cv::Mat missed = (shows & found.missed_from_still_ground) | (~shows & found.misses_the_white);
    if (!found.brighter_than_the_white.empty() && !found.other_bgr.empty()) {
      const cv::Mat still = alike_in_the_mean | shown_alike_by_the_other(place, 1);
      missed |= ~shows & found.brighter_than_the_white &
                at_offset(still, cv::Rect({}, kept.size()), place.shift);
    }
    kept &= narrowed_by_ellipse(kept, kRim) | ~missed;
    // Beyond the body that the reference shows a darker thing's tones in, past the blur of its
    // edge, any part of the thing is one that the reference clips, and the frame's view of it,
    // brightened, cannot plainly miss that white: where the warp after the thing does, and its
    // match lies on still ground, the pixel is none of the thing, however far in from the
    // outline's rim. The outline reached from a disc's edge onto a clipped white tower beside a
    // red roof, and the warp after the thing drew a wedge of the roof there from a shift away,
    // whose rim alone gave way.
    kept &= ~(shows & found.missed_from_still_ground & beyond_the_toned_body(place, kept, kRim));
  }
  // Where the reference is white, any bright ground agrees with it once brightened, and the warp
  // after the thing may bring still ground from beside the frame's own thing: a band of a white
  // lighthouse, drawn from a shift away, stood over the clipped sky above a disc. Where the match,
  // at p + shift, lies on ground that the other darker frame shows as the frame does, and that
  // agrees with the reference, it is no part of the thing, which moved between the two frames. So
  // where the match plainly differs from the frame at p, p is left out of the outline, unless the
  // other frame shows the thing there: where the frame shows still ground at p too, it keeps its
  // own pixels, and where it shows its own thing, the fill takes the place. A pixel is still ground
  // where some window of the mean that holds it is, not only the one about it: next to a thing that
  // one frame shows alone, every window about a pixel of the ground holds some of the thing, and a
  // tower that both frames showed alike up to the frame's disc passed for no still ground within
  // half a window of its rim, where the outline's matches beside a disc before a clipped sky lay, a
  // pale saw-tooth along it.
  // Where the match lies within the kept thing, the reference shows its own thing there, and the
  // frame differs from it whatever it shows: along the top of a disc that moved sideways, the
  // matches of the outline's rim past the disc lie there, on a lighthouse beside the frame's disc,
  // and kept, they stood as a cream saw-tooth against the clipped sky. There the other darker frame
  // tells it alone, where its own thing is known to lie elsewhere (Outline::others_moved_to):
  // showing what the frame shows, it shows the ground.
  if (!found.other_bgr.empty()) {
    const cv::Rect whole({}, kept.size());
    cv::Mat still;
    cv::dilate(alike_in_the_mean, still,
               cv::getStructuringElement(cv::MORPH_RECT, {kMeanWindow, kMeanWindow}));
    cv::Mat apart;
    cv::absdiff(place.frame.y, at_offset(place.frame.y, whole, place.shift), apart);
    cv::Mat agrees = ~found.changed;
    if (const std::optional<cv::Point>& moved_to = found.others_moved_to) {
      agrees |= kept & ~widened_by_ellipse(shifted(found.mask, *moved_to), place.edge);
    }
    cv::Mat drawn_from_still = ~place.keeps_tones & at_offset(still, whole, place.shift) &
                               at_offset(agrees, whole, place.shift) & changed_in_mean(apart);
    drawn_from_still &= shows | still;
    if (!found.seen_by_the_other.empty()) drawn_from_still &= ~found.seen_by_the_other;
    // Solid parts only: along a stony disc's rim, the stones of its look a shift away agreed by
    // chance with the wall that the other frame shows there, in threads a few pixels wide.
    cv::morphologyEx(drawn_from_still, drawn_from_still, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_ELLIPSE,
                                               {place.scale.odd(kSolid), place.scale.odd(kSolid)}));
    kept &= ~drawn_from_still;
  }
  // The mean carries the outline past the thing's own edge too. Where the reference shows that
  // edge plainly darker than its white beyond, and the frame shows its own thing there, which the
  // fill takes, the outline's rim past the edge may hold none of the thing: the warp after the
  // thing brings the ground from beside the frame's thing, a shift away, and along a dark disc
  // before a clipped pale sky it drew an arc a few pixels wide, brighter than both the disc and the
  // fill beside it. Such a rim lies on the ground that the reference's white beyond the outline
  // shows, and the warp after the thing shows it so: where it shows there, within a changed mean,
  // what it shows beyond, the outline ends at the edge that the reference shows, and the fill takes
  // the rim. A part of the thing that the reference clips beside its darker parts, out to the
  // thing's rim, is the thing's in the warp after the thing, not the ground's beyond: a clipped
  // band across a disc, a wedge of a disc between its dark part and the sky. Where the ground
  // beyond the outline keeps its tones, the toned pixels within the outline are the ground's, and
  // the clipped ones inward of them the thing's; and where the frame shows its own ground, the
  // rim's warps are told apart as above.
  const cv::Mat shown = kept & (place.reference < kClippedLevel - kShownDarker);
  // Pixels across the ellipse that reaches from the reference's edge over what the mean carried.
  const int reach = place.scale.odd(kMeanWindow + 2);
  const cv::Mat white_beyond = ~kept & ~place.keeps_tones;
  cv::Mat past_the_edge = shows & widened_by_ellipse(shown, reach) & ~place.keeps_tones &
                          ~narrowed_by_ellipse(kept, reach) &
                          widened_by_ellipse(white_beyond, reach);
  if (cv::countNonZero(past_the_edge) > 0) {
    // The warp after the thing against its mean over the white beyond the outline about each
    // pixel, which the rim's pixels, within reach of that white, all have.
    const cv::Mat warped = at_offset(place.frame.y, cv::Rect({}, kept.size()), place.shift);
    cv::Mat1f match;
    warped.convertTo(match, CV_32F);
    past_the_edge &= cv::abs(match - mean_over(warped, white_beyond, reach)) <= kChangedMean;
  }
  kept &= ~past_the_edge;
  return kept;
}

Hidden place_the_thing_hid(const Place& place, const cv::Mat& kept) {
  const cv::Point shift = place.shift;
  // A thing's part whose luma the curve takes to the reference's may still show its own hue.
  const auto hue_differs = [&] {
    cv::Mat difference;
    cv::absdiff(place.frame.uv, place.reference_uv, difference);
    return hue_changed_at(larger_channel(difference), place.area.size());
  };
  const int solid =
      std::min(place.scale.odd(kSolid), std::max(std::abs(shift.x), std::abs(shift.y)) / 2 | 1);
  // Where the outline, moved by the shift, comes from its pixels beside the thing that the
  // reference shows, the frame shows its own ground, which the reference's white lost: hidden, a
  // distant range that only the frame showed there was filled from the white, a pale plume.
  const cv::Mat own_ground = shifted(beside_the_thing_shown(place, kept), shift);
  const cv::Mat differs = (place.found.changed | hue_differs()) & place.shows & ~kept & ~own_ground;
  // Beyond it, a part of the outline that the trim did not keep, moved by the shift, may lie on a
  // surface whose primary the reference clips, which the frame differs from all over by the
  // shading that the clip lost: an outline grown over a red cap took a solid place of the cap
  // there, and the fill laid brown squares of the reference darkened on the frame's red. A thing
  // of that surface's colour, as a disc of a red door moved over the door, is told by what the
  // reference shows where it came from.
  const cv::Mat beyond =
      differs & ~shows_the_surface_not_the_thing(
                    place, ~(place.found.changed | place.found.mask | kept | place.shows));
  Hidden hidden;
  hidden.old_place = shifted(kept, shift) & ~own_ground;
  hidden.mask = (differs & hidden.old_place) | regions_holding_a_square(beyond, solid);
  hidden.mask = widened_by_ellipse(hidden.mask, place.edge);
  hidden.mask &= ~kept;
  hidden.still = ~(place.found.changed | place.found.mask | kept | hidden.mask | place.shows);
  // Where the kept thing lay, moved by the shift, every pixel is the rigid thing's own, whatever
  // its tones. A pale thing, brightened, may agree with the reference's white there, in the white's
  // hue: nothing differed, the frame kept its thing beside the reference's, and the fusion took
  // that pale patch for the white's highlights. So that place is hidden too, in the regions where
  // the frame shows it in tones that it shows of few of the white, but beyond the hull of what was
  // kept: within it, where the thing overlaps its old place, the frame may show a part of the thing
  // that the outline missed. It is filled as a hole in the white is, its luma and chroma drawn
  // from the white around: the reference's chroma, toned as the frame around shows it, laid a
  // lavender patch on a pale sail and on greenish sand. The thing reaches beyond the moved outline
  // there too, and the regions take in its edge as the rest of the place does, where the reference
  // keeps its tones: left, the frame's thing drew a thin pale arc along its old rim. Where the
  // reference clips, the hole in the white stays as it was (as for the regions off the fill).
  // Where the other darker frame is given, the hole takes what it shows of the place where the
  // reference clips, not a guess from around, and all of that place beyond the hull is hidden
  // there, whatever its tones: a sandy disc's old place, in the tones of the sand that the
  // reference clipped, kept a pale notch of the disc beside the fill, where the kept outline fell
  // short of the disc's rim.
  const cv::Mat beyond_the_hull = hidden.old_place & ~convex_hull_of(kept) & ~hidden.mask & ~kept;
  const std::optional<WhitesTones> tones =
      whites_tones(place.frame.y, place.reference, hidden.still);
  cv::Mat pale = out_of_the_whites_tones(beyond_the_hull, place.frame.y, place.reference, tones);
  if (!place.found.other_bgr.empty()) pale |= beyond_the_hull & ~place.keeps_tones;
  hidden.mask |= pale | (widened_by_ellipse(pale, place.edge) & ~kept & place.keeps_tones);
  hidden.pale_rim = pale_rim_beyond(place, hidden, kept, tones);
  return hidden;
}

}  // namespace qohdr::zoom::hidden_fill
