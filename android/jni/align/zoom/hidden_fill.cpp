#include "align/zoom/hidden_fill.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#include <optional>
#include <vector>

#include "align/zoom/fill_cells.h"
#include "align/zoom/fill_tones.h"
#include "align/zoom/hidden_place.h"
#include "align/zoom/hue_lost.h"
#include "align/zoom/image_steps.h"
#include "align/zoom/white_fill.h"
#include "image/components.h"
#include "image/levels.h"
#include "image/resized.h"

namespace qohdr::zoom {
namespace {

using namespace hidden_fill;

// Pixels across, at 2048 x 1536, the ring around the hole on which the other frame must agree.
constexpr int kRing = 31;

// The regions of `place` (CV_8UC1) in which the frame's luma stands plainly off `fill`, the
// reference darkened to the frame's tones, over most of their pixels where the reference keeps its
// tones, as CV_8UC1 `keeps_tones` marks: a CV_8UC1 mask of their pixels. Near the reference's white
// its curve takes many of the frame's levels to a few of its own, and a frame that differs there by
// sixty levels differs, brightened, by less than the level that tells a change; darkened to the
// frame's tones, the reference shows it. A pixel, without the mean of a window about it, stands
// plainly off by twice that level: a fill a little off the frame's flat sand over a few pixels more
// than half the time, taken, laid a yellow blot on it. Where the reference clips, the fill comes
// from the white around, and its darkened level tells nothing.
cv::Mat off_the_fill(const cv::Mat& place, const cv::Mat& frame, const cv::Mat& fill,
                     const cv::Mat& keeps_tones) {
  constexpr double kOffShare = 0.5;  // of a region's pixels where the reference keeps its tones
  constexpr int kPlainlyOff = 2 * kChangedMean;  // levels of the frame
  cv::Mat difference;
  cv::absdiff(frame, fill, difference);
  const cv::Mat stands_off = difference > kPlainlyOff;
  return regions_where(place, keeps_tones, stands_off,
                       [](int counted, int marked) { return marked > kOffShare * counted; });
}

// Where the reference keeps its tones, the kept thing's old place is hidden too in the regions
// where the frame stands plainly off the fill: a pale thing before a pale wall, brightened,
// agreed with the reference's nearly white wall, in its hue, and the frame kept a cream patch of
// its thing there, some sixty levels brighter than it shows the wall. Where the frame's thing
// lies within a changed level of the fill, the frame keeps its pixels: the fill would change
// them by little, and its own error may be the larger. Where the reference clips, the hole in
// the white stays as it was: a few pixels more of it move the cells that the white around is
// drawn on, and drew a pale sky's whole hole in another hue.
cv::Mat off_the_fill_at_the_old_place(const Place& place, const cv::Mat& kept, const Hidden& hidden,
                                      const Fill& fill) {
  const cv::Mat off = off_the_fill(hidden.old_place & ~kept & ~hidden.mask, place.frame.y,
                                   fill.luma, place.keeps_tones);
  return widened_by_ellipse(off, place.edge) & ~kept & place.keeps_tones;
}

// The still ground in a ring around the hole (CV_8UC1, luma pixels of the area), where the other
// darker frame, brought onto the frame's camera, shows what the frame shows.
cv::Mat still_ring_around(const Place& place, const Hidden& hidden) {
  return widened_by_ellipse(hidden.mask, place.scale.odd(kRing)) & ~hidden.mask & hidden.still;
}

// How far the hole takes what the other darker frame shows at each pixel (CV_32FC1): the more as
// the reference nears white, nothing beyond the hole.
cv::Mat share_near_white(const Place& place, const cv::Mat& hole) {
  constexpr double kNearWhite = kClippedLevel - kNearlyClipped;  // levels of the reference
  cv::Mat share;
  place.reference.convertTo(share, CV_32F, 1 / kNearWhite, -kNearlyClipped / kNearWhite);
  share = cv::min(cv::max(share, 0.0f), 1.0f);
  share.setTo(0, ~hole);
  return share;
}

// A share (CV_32FC1) over the area's luma pixels at the chroma's `size`, the mean of the pixels
// that each chroma pixel covers.
cv::Mat share_at_chroma(const cv::Mat& share, cv::Size size) {
  return resized(share, size, cv::INTER_AREA);
}

// The mean of `difference` (CV_32FC1 or CV_32FC2) about each pixel, each pixel weighted by
// `weights` (CV_32FC1, of its size) and by a Gaussian of `sigma` pixels, as a low frequency:
// worked out at a quarter of the size, where the blur is cheap, and drawn back up. Where the
// weights around are too few, the mean is taken as far as they tell, towards none.
cv::Mat weighted_mean_around(const cv::Mat& difference, const cv::Mat& weights, double sigma) {
  constexpr int kShrink = 4;
  constexpr double kFewest = 0.05;  // of the weight that tells the whole mean
  const cv::Size small((difference.cols + kShrink - 1) / kShrink,
                       (difference.rows + kShrink - 1) / kShrink);
  std::vector<cv::Mat> channels;
  cv::split(difference, channels);
  for (cv::Mat& channel : channels) channel = channel.mul(weights);
  cv::Mat sums, weight;
  cv::merge(channels, sums);
  cv::resize(sums, sums, small, 0, 0, cv::INTER_AREA);
  cv::resize(weights, weight, small, 0, 0, cv::INTER_AREA);
  const double shrunk = sigma / kShrink;
  cv::GaussianBlur(sums, sums, {}, shrunk, shrunk, cv::BORDER_REPLICATE);
  cv::GaussianBlur(weight, weight, {}, shrunk, shrunk, cv::BORDER_REPLICATE);
  cv::split(sums, channels);
  for (cv::Mat& channel : channels) channel /= cv::max(weight, kFewest);
  cv::Mat mean;
  cv::merge(channels, mean);
  cv::resize(mean, mean, difference.size(), 0, 0, cv::INTER_LINEAR);
  return mean;
}

// `fill` (CV_8UC1 or CV_8UC2) moved by the weighted mean of the frame's difference from it over
// `ring` (CV_32FC1), as weighted_mean_around() gives it, by `share` (CV_32FC1), all of one size;
// by no more than kMostOffset levels.
cv::Mat moved_to_the_ring(const cv::Mat& fill, const cv::Mat& frame, const cv::Mat& ring,
                          const cv::Mat& share, double sigma) {
  constexpr float kMostOffset = 16;  // levels
  cv::Mat own, difference;
  fill.convertTo(own, CV_32F);
  frame.convertTo(difference, CV_32F);
  difference -= own;
  cv::Mat offset = weighted_mean_around(difference, ring, sigma);
  offset = cv::min(cv::max(offset, -kMostOffset), kMostOffset);
  cv::Mat shares;
  cv::merge(std::vector<cv::Mat>(fill.channels(), share), shares);
  cv::Mat moved;
  cv::Mat(own + offset.mul(shares)).convertTo(moved, fill.type());
  return moved;
}

// The cells tone the fill's luma by the offsets that they read on the frame's ground beside the
// hole, but its hue only by gains about grey, and near white the reference has lost most of its
// hue: a pale sky's hole, filled so, stood some ten levels below the frame's own sky in its blue,
// and a soft arc showed where the two met. So where the reference nears white, the fill's hue
// moves towards the frame's own ground by the frame's difference from it on the still ring around
// the hole, where the reference nears white too, as a low frequency: the whole of it at the hole's
// rim and none kReach pixels into it, where the ring tells little. `ring_around` is
// still_ring_around() the hole.
void hue_brought_to_the_ring_near_white(const Place& place, const Hidden& hidden,
                                        const cv::Mat& ring_around, Fill& fill) {
  constexpr int kReach = 96;  // pixels at 2048 x 1536
  const cv::Mat ring = share_near_white(place, ring_around);
  if (cv::countNonZero(ring) == 0) return;
  const int reach = place.scale.length(kReach);
  cv::Mat share;
  cv::distanceTransform(hidden.mask, share, cv::DIST_L2, cv::DIST_MASK_PRECISE);
  share = cv::max(1 - share / reach, 0);
  share = share.mul(share_near_white(place, hidden.mask));
  const double sigma = reach / 4.0;
  const cv::Size size = place.chroma.size();
  fill.chroma = moved_to_the_ring(fill.chroma, place.frame.uv, share_at_chroma(ring, size),
                                  share_at_chroma(share, size), sigma / 2);
}

// Writes `fill` into `frame`'s views of the area, over the place `hidden`.
void lay_over(const YuvPlanes& frame, const Fill& fill, const cv::Mat& hidden) {
  fill.luma.copyTo(frame.y, hidden);
  cv::Mat chroma_hidden;
  cv::resize(hidden, chroma_hidden, hidden.size() / 2, 0, 0, cv::INTER_AREA);
  fill.chroma.copyTo(frame.uv, chroma_hidden > 0);
}

// Where the reference clips a primary and holds another, `fill` as far as it comes from the still
// ground of the reference's colour (Fill::from_the_ground), over what the white fill drew in the
// hole `hidden`: the white around a pale sail that the reference clipped in red and green, not
// its blue, is the sky's and the clouds', and the white fill, drawn from it wherever the
// reference's luma passed the clip, flecked the sail's fill with them.
void lay_over_the_white(const Place& place, const Fill& fill, const cv::Mat& hidden) {
  if (fill.from_the_ground.empty()) return;
  cv::Mat share = fill.from_the_ground.clone();
  share.setTo(0, ~hidden);
  mixed_as_the_hue_is_lost(place.frame.y, fill.luma, share).copyTo(place.frame.y);
  mixed_as_the_hue_is_lost(place.frame.uv, fill.chroma, share_at_chroma(share, place.chroma.size()))
      .copyTo(place.frame.uv);
}

// Adds to where the other darker frame shows its own thing (Fill::others_thing) where it shows its
// own take of the frame's thing over the area: the thing that the outline keeps, `kept`, moved on
// to that frame (Outline::others_moved_to), as far as the other frame, in the frame's tones, shows
// there what the frame shows of it at the kept place moved by the shift, within a changed level on
// the mean. A cream disc over a sail that the reference clipped in all three primaries is no darker
// than the clip and off none of the primaries that the reference holds: only the frame's own view
// of the disc tells it, and so it is read before the fill is laid over that view. Where the other
// frame's thing stayed where the reference shows it, the search of its motion on matched some
// ground by chance, a swell a crest on, and the other frame shows there what the frame's thing
// shows over a few of its pixels, two to four in ten within a changed level and under a sixth
// within half of one, where the same view of the thing agrees within half of one over nineteen in
// twenty: unless it agrees so over half of them, nothing is added.
void add_the_others_own_take(const Place& place, const cv::Mat& kept, Fill& fill) {
  const std::optional<cv::Point>& moved_to = place.found.others_moved_to;
  if (!moved_to || fill.others_luma.empty()) return;
  cv::Mat apart;
  cv::absdiff(fill.others_luma, shifted(place.frame.y, *moved_to - place.shift), apart);
  const cv::Mat1f mean = blurred(cv::Mat1f(apart), kMeanWindow);
  const cv::Mat there = shifted(kept, *moved_to);
  if (2 * cv::countNonZero(there & (mean < kChangedMean / 2)) < cv::countNonZero(there)) return;
  fill.others_thing |= widened_by_ellipse(there & (mean < kChangedMean), place.edge);
}

// The still ring around the hole, `ring_around`, where the other darker frame shows the place and
// not its own thing (Fill::others_thing), which tells whether its view was brought onto the
// frame's camera; or empty where too little of the ring is left to tell it. Its own thing over the
// ring stands off the frame by as much as the thing stands off the place, tens of levels on the
// mean where it crosses much of the ring, and counted there it would bar the other frame from
// lending what it shows beside that thing.
cv::Mat ring_where_the_other_shows_the_place(const Fill& fill, const cv::Mat& ring_around) {
  constexpr int kFewestOfTheRing = 4;  // parts of the ring, of which one must be left
  const cv::Mat ring = fill.others_thing.empty() ? ring_around : ring_around & ~fill.others_thing;
  const int left = cv::countNonZero(ring);
  if (left == 0 || kFewestOfTheRing * left < cv::countNonZero(ring_around)) return {};
  return ring;
}

// Near white, the reference's darkening has one level for many of the frame's levels, and the
// white around has none of the surface's shading: a swell or a fold there is filled flat, in one
// tone, some thirty levels off. The other darker frame shows the place itself, and the hole takes
// the other frame's luma, brought to the frame's tones, the more as the reference's luma nears
// white (share_near_white()); not wherever the reference clips a primary, for where it holds the
// others the fill draws the surface about right and the other frame would add its brightened
// grain. Its hue is lent apart (colour_as_the_other_shows()). It lends nothing where it shows its
// own thing (Fill::others_thing: where it stands plainly darker than the clip, or off the
// reference darkened in a primary that the reference holds below white), its take of the frame's
// thing among it (add_the_others_own_take()). Nor does it lend at all where it does not agree
// with the frame, within a changed level on the mean, on the still ring around the hole where it
// shows the place (ring_where_the_other_shows_the_place()): its view was then not brought onto the
// frame's camera. `ring_around` is still_ring_around() the hole.
void shade_as_the_other_shows(const Place& place, const Fill& fill, const Hidden& hidden,
                              const cv::Mat& ring_around) {
  if (fill.others_luma.empty()) return;
  cv::Mat luma = place.frame.y;
  const cv::Mat ring = ring_where_the_other_shows_the_place(fill, ring_around);
  if (ring.empty() ||
      cv::norm(fill.others_luma, luma, cv::NORM_L1, ring) / cv::countNonZero(ring) > kChangedMean) {
    return;
  }
  cv::Mat share = share_near_white(place, hidden.mask);
  share.setTo(0, fill.others_thing);
  mixed_as_the_hue_is_lost(luma, fill.others_luma, share).copyTo(luma);
}

// The hue of `other_uv` about grey (CV_8UC2), each channel scaled by the gain that takes it to
// `frame_uv`'s over the pixels of `still` (CV_8UC1, of their size), in least squares, and by 1
// where they hold no hue: a darker frame shows the hues of a brighter one weaker, by about one
// gain whatever the surface.
cv::Mat hue_as_strong_as_the_frames(const cv::Mat& frame_uv, const cv::Mat& other_uv,
                                    const cv::Mat& still) {
  constexpr double kLeastGain = 0.5, kMostGain = 4;
  cv::Mat own, others;
  frame_uv.convertTo(own, CV_32F, 1, -kOffset);
  other_uv.convertTo(others, CV_32F, 1, -kOffset);
  cv::Mat across = own.mul(others), power = others.mul(others);
  across.setTo(0, ~still);
  power.setTo(0, ~still);
  const cv::Scalar sum_across = cv::sum(across), sum_power = cv::sum(power);
  cv::Scalar gains;
  for (int c = 0; c < 2; ++c) {
    gains[c] =
        sum_power[c] > 0 ? std::clamp(sum_across[c] / sum_power[c], kLeastGain, kMostGain) : 1.0;
  }
  cv::Mat lent;
  cv::Mat(others.mul(gains) + cv::Scalar::all(kOffset)).convertTo(lent, CV_8UC2);
  return lent;
}

// Where `lent` (CV_8UC2) holds a hue that `frame_uv` (CV_8UC2, of its size) shows at fewer than
// kFewestOfHue of the pixels of `still` (CV_8UC1), as hue_shown_over() reads it: a CV_8UC1 mask.
// Where the reference clips, what the other frame shows may be its own thing, or a place that
// moved, and nothing else tells; but a surface of the place runs on beyond the hole, and the frame
// shows it there too.
cv::Mat hue_shown_nowhere_around(const cv::Mat& frame_uv, const cv::Mat& lent,
                                 const cv::Mat& still) {
  constexpr int kFewestOfHue = 16;  // chroma pixels, whatever the frame's size
  return ~hue_shown_over(frame_uv, lent, still, kFewestOfHue);
}

// Where the reference nears white, the white fill draws the hole's hue from the white around, which
// may be another surface's, as a sky's beside a coloured thing that the reference clipped. So the
// hole takes the hue that the other darker frame shows, as strong as the frame shows hues
// (hue_as_strong_as_the_frames()), the more as the reference nears white, as it takes the other
// frame's luma. A reference that clips the place and most of the area around it tells little of
// what the other frame shows there, so the hue lent is told by the frame alone: a hue that the
// frame shows nowhere over the still ground of the area is the other frame's own thing's
// (hue_shown_nowhere_around()), and where the lent hue does not agree with the frame's on the
// still ring around the hole, the other frame's view was not brought onto the frame's camera, and
// it lends nothing. Nor does it lend its hue where it shows its own thing, as it lends no luma
// there (`Fill::others_thing`): a hue that the frame shows beside the place may still be the other
// frame's thing's, whether the reference holds a primary below white that the other frame stands
// off or the other frame stands plainly darker than the clip. Told by the held primaries alone,
// the blue of a dark thing, a hue that the frame shows elsewhere over the area, laid a pale blue
// cloud over a rock's top that the reference clipped. `ring_around` is still_ring_around() the
// hole.
void colour_as_the_other_shows(const Place& place, const Fill& fill, const Hidden& hidden,
                               const cv::Mat& ring_around) {
  const cv::Size size = place.chroma.size();
  const cv::Mat still = at_chroma(hidden.still, size);
  if (cv::countNonZero(still) < place.scale.area(kFewestStill) / 4) return;
  const cv::Mat lent =
      hue_as_strong_as_the_frames(place.frame.uv, chroma_of(place.found.other_bgr), still);
  const cv::Mat ring = at_chroma(ring_around, size);
  const int on_ring = cv::countNonZero(ring);
  if (on_ring == 0) return;
  constexpr double kHueAgrees = 4;  // levels of chroma, the mean of the larger channel's
  cv::Mat apart;
  cv::absdiff(lent, place.frame.uv, apart);
  if (cv::norm(larger_channel(apart), cv::NORM_L1, ring) / on_ring > kHueAgrees) return;
  cv::Mat share = share_at_chroma(share_near_white(place, hidden.mask), size);
  share.setTo(0, hue_shown_nowhere_around(place.frame.uv, lent, still));
  if (!fill.others_thing.empty()) share.setTo(0, at_chroma(fill.others_thing, size));
  moved_towards(place.frame.uv, lent, share, place.scale.odd(kGrainWindow)).copyTo(place.frame.uv);
}

// Fills the thing's pale rim beyond the place that it hid (Hidden::pale_rim) from about it, the
// place's fill on one side and the frame's own ground on the other, once the place is filled, and
// adds it to the place. Taken into the place before the fill, its few pixels moved the cells that
// the white around is drawn on, and a sail's hole took a pale wedge where the frame's fill had
// shown the tan cloth beside it.
void fill_the_pale_rim(const Place& place, Hidden& hidden) {
  constexpr int kLumaReach = 3, kChromaReach = 2;  // pixels at 2048 x 1536 that each is drawn from
  if (cv::countNonZero(hidden.pale_rim) == 0) return;
  cv::Mat luma;
  cv::inpaint(place.frame.y, hidden.pale_rim, luma, place.scale.length(kLumaReach),
              cv::INPAINT_TELEA);
  luma.copyTo(place.frame.y, hidden.pale_rim);
  const cv::Mat rim_uv = resized(hidden.pale_rim, place.frame.uv.size(), cv::INTER_AREA) > 0;
  std::vector<cv::Mat> uv;
  cv::split(place.frame.uv, uv);
  for (cv::Mat& channel : uv) {
    cv::Mat drawn;
    cv::inpaint(channel, rim_uv, drawn, place.scale.length(kChromaReach), cv::INPAINT_TELEA);
    channel = drawn;
  }
  cv::Mat chroma;
  cv::merge(uv, chroma);
  chroma.copyTo(place.frame.uv, rim_uv);
  hidden.mask |= hidden.pale_rim;
}

}  // namespace

TrimmedOutline fill_what_the_thing_hid(const YuvPlanes& aligned, const Target& target,
                                       const Outline& found, cv::Rect area, cv::Point shift) {
  const Place place(aligned, target, found, area, shift);
  const cv::Mat kept = outline_kept(place);
  Hidden hidden = place_the_thing_hid(place, kept);
  Fill fill = reference_in_the_frames_tones(place, hidden.still);
  hidden.mask |= off_the_fill_at_the_old_place(place, kept, hidden, fill);
  const cv::Mat ring = still_ring_around(place, hidden);
  add_the_others_own_take(place, kept, fill);
  take_the_others_colours(place, fill);
  hue_brought_to_the_ring_near_white(place, hidden, ring, fill);
  lay_over(place.frame, fill, hidden.mask);
  // The white fill takes nothing of what the other darker frame shows, and draws all of the hole
  // from the white around. The outline's pixels come from the warp after the thing, once this
  // returns. Where the reference keeps its hue however near white its luma stands, it shows a
  // bright coloured thing, not the white: it lends its luma where the reference clips, but a
  // yellow raft's highlight that lent its hue to a near-white sleeve's hole, the one cell beside
  // the white that lent, drew half the sleeve salmon.
  fill_from_the_white_around(place.reference, hidden.mask, kept, place.frame.y, place.frame.uv,
                             place.scale, place.coloured);
  lay_over_the_white(place, fill, hidden.mask);
  if (!found.other_bgr.empty()) {
    shade_as_the_other_shows(place, fill, hidden, ring);
    colour_as_the_other_shows(place, fill, hidden, ring);
  }
  fill_the_pale_rim(place, hidden);
  return {kept, hidden.mask};
}

}  // namespace qohdr::zoom
