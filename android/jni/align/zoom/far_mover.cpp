#include "align/zoom/far_mover.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "align/flow/patch.h"
#include "align/zoom/image_steps.h"
#include "align/zoom/moved_difference.h"
#include "image/boxes.h"
#include "image/levels.h"
#include "image/rising_fit.h"
#include "neon/binning.h"
#include "neon/rows.h"

namespace qohdr::zoom {
namespace {

constexpr int kSolidAcross = 9;  // level-1 pixels: the disc that tells a solid region from a lace

cv::Mat solidity_disc(int across) {
  return cv::getStructuringElement(cv::MORPH_ELLIPSE, {across, across});
}

// Whether most of a region survives an opening by a small disc. Where the reference shows a thing
// that moved as one whole, the pixels that agree after its motion are solid; glitter on water,
// specks that change between frames and agree after some long motion only here and there, leaves a
// lace of specks and thin joins, of which an opening keeps little more than half.
// A lace is as fine as the scene's texture, which covers more pixels of a larger frame.
bool is_solid(const Region& region, const FrameScale& scale) {
  constexpr float kSolidShare = 0.8f;  // of the region's pixels that the opening keeps
  const int across = scale.odd(kSolidAcross);
  cv::Mat opened;
  cv::morphologyEx(region.mask(region.box), opened, cv::MORPH_OPEN, solidity_disc(across));
  return cv::countNonZero(opened) >= kSolidShare * region.area;
}

// Whether a region is a thing's own lace. Where the reference clips a thing's texture in blots that
// the frame still shows, or its flat parts agree with themselves, what agrees after its motion is a
// lace of threads as fine as that texture: in a small frame finer than the opening's disc, which
// keeps too little of it. Closed by the same disc, the gaps between its threads fill, and the
// opening then keeps nearly all of it. A chance match's scraps and glitter's specks close into
// blobs with ragged fringes, which the opening still takes away. A frame larger than the disc is
// set for widens the threads as it widens the disc, and the opening alone tells them apart; there,
// a closing by the wider disc joins a chance match's larger scraps into a body.
bool closes_into_one_body(const Region& region, const FrameScale& scale) {
  constexpr float kBodyShare = 0.93f;  // of the region's pixels that the closed body keeps
  const int across = scale.odd(kSolidAcross);
  if (across > kSolidAcross) return false;
  const cv::Rect box = grown_within(region.box, across, region.mask.size());
  const cv::Mat disc = solidity_disc(across);
  const cv::Mat mask = region.mask(box);
  cv::Mat body;
  cv::morphologyEx(mask, body, cv::MORPH_CLOSE, disc);
  cv::morphologyEx(body, body, cv::MORPH_OPEN, disc);
  return cv::countNonZero(body & mask) >= kBodyShare * region.area;
}

constexpr int kFarthest = 160;  // level-1 pixels: the farthest motion searched

// Cells of a region that still differs after the flow, for a thing to be searched in it: a thing of
// some 128 x 128 luma pixels of 2048 x 1536.
constexpr int kFewestChangedCells = 64;

// Whether a region of long vectors has fewer cells than a region that still differs needs.
bool is_small(const FarRegion& region, const FrameScale& scale) {
  return cv::countNonZero(region.cells) < scale.area(kFewestChangedCells);
}

// Whether most of the cells of `region` lie within those of `changed`.
bool lies_mostly_within(const FarRegion& region, const FarRegion& changed) {
  return 2 * cv::countNonZero(region.cells & changed.cells) > cv::countNonZero(region.cells);
}

// The regions of what changed and agrees after a thing's motion that the place where the reference
// shows it is gathered from, largest first.
constexpr int kShownParts = 4;

// Where the reference shows the thing, in level-1 pixels, for the cut-out to look for it: around
// the largest of `parts`, the regions of what changed and agrees after its `motion`, whose pixels
// start at `origin`, and wherever the flow found it to have moved, its region's `cells`. A thing
// whose plain parts run along its motion agrees with itself there unchanged, as a plain band
// across a disc that moved sideways, and what changed and agrees falls apart on either side of
// them; the largest part may not be the thing's at all, but a clipped surface beside it whose
// tones changed and that agrees with itself along the motion. So the other large parts that lie
// within the motion of the cells are taken in too: a part beyond the plain band left outside the
// cut-out would stand at its old place in the aligned frame, and the frame before it, searched
// against that one, would follow it there.
cv::Rect where_shown(const std::vector<Region>& parts, cv::Point origin, cv::Rect cells,
                     cv::Point motion) {
  constexpr int kPartShare = 8;  // a part as large as this share of the largest one at least
  const int reach = std::max(std::abs(motion.x), std::abs(motion.y));
  const cv::Rect near = grown(cells, reach);
  cv::Rect shown = (parts.front().box + origin) | cells;
  for (const Region& part : parts) {
    const cv::Rect box = part.box + origin;
    if (kPartShare * part.area >= parts.front().area && !(box & near).empty()) shown |= box;
  }
  return shown;
}

// How far the motion of a region's thing is searched, in level-1 pixels: twice its longest vector,
// for the flow falls short of a long motion.
int farthest_motion(const FarRegion& region, const FrameScale& scale) {
  return std::min(2 * region.reach, scale.length(kFarthest));
}

// The region's box of cells, in level-1 pixels.
cv::Rect box_in_pixels(const FarRegion& region) {
  return {region.box.tl() * kPatchSize, region.box.br() * kPatchSize};
}

// The region's box in level-1 pixels, widened by `by` on every side.
cv::Rect widened_box(const FarRegion& region, int by) { return grown(box_in_pixels(region), by); }

// Whether two regions of changed cells are where a thing lay in the frame and where the reference
// shows it, which lie apart once it moved farther than its own size: as large as each other, and no
// farther apart than a motion that is searched. `farthest` is in level-1 pixels.
bool are_two_places_of_one_thing(const Region& larger, const Region& smaller, int farthest) {
  constexpr int kLargerBy = 2;  // times the smaller's cells, at most
  const auto centre = [](cv::Rect box) { return 0.5f * cv::Point2f(box.tl() + box.br()); };
  const cv::Point2f apart = centre(larger.box) - centre(smaller.box);
  return smaller.area * kLargerBy >= larger.area &&
         cv::norm(apart) * kPatchSize <= static_cast<double>(farthest);
}

// The mean difference between the reference's pixels and the frame's at the same places, those
// that `mask` (of the reference's size) marks, once a curve has taken the frame's tones to the
// reference's: each level of the frame to the mean of the reference's pixels that show it, and
// those means pooled with their neighbours until they rise with the level, as a curve of tones
// does.
float difference_left_by_tones(const cv::Mat& reference, const cv::Mat& frame,
                               const cv::Mat& mask) {
  const cv::Rect here = cv::Rect({}, mask.size()) & cv::Rect({}, frame.size());
  const auto for_each_pixel = [&](auto&& visit) {
    for (int y = here.y; y < here.br().y; ++y) {
      const uint8_t* r = reference.ptr(y);
      const uint8_t* f = frame.ptr(y);
      const uint8_t* m = mask.ptr(y);
      for (int x = here.x; x < here.br().x; ++x) {
        if (m[x]) visit(f[x], r[x]);
      }
    }
  };
  std::array<double, kLevels> sum{};
  std::array<double, kLevels> count{};
  for_each_pixel([&](int level, int wanted) {
    sum[level] += wanted;
    count[level] += 1;
  });
  std::vector<int> levels;
  std::vector<double> means, counts;
  for (int level = 0; level < kLevels; ++level) {
    if (count[level] == 0) continue;
    levels.push_back(level);
    means.push_back(sum[level] / count[level]);
    counts.push_back(count[level]);
  }
  if (levels.empty()) return std::numeric_limits<float>::max();
  pool_falling_runs(means, counts);
  std::array<float, kLevels> curve{};
  for (size_t k = 0; k < levels.size(); ++k) curve[levels[k]] = static_cast<float>(means[k]);
  double difference = 0, pixels = 0;
  for_each_pixel([&](int level, int wanted) {
    difference += std::abs(wanted - curve[level]);
    pixels += 1;
  });
  return static_cast<float>(difference / pixels);
}

// Whether a curve of the tones takes away to within noise what differs over the region's own cells,
// `moved_far` over `cells` of the reference, and over where `motion` takes them in the frame. A
// thing that moved swaps the tones of where it lay and where it went: the frame shows the ground
// where the reference shows the thing, and the thing where the reference shows the ground, which
// no rising curve of the tones undoes. A gradient that the frame shows in other tones than the
// reference, as where the reference clips one channel of a bright colour, keeps one curve in both,
// and agrees after a shift along itself as well. Where the curve leaves no more than noise, a
// motion that leaves a little less only matched the noise better: over a smooth sky that the frame
// shows in other tones, the flow drifted, and a shift along it found a thing.
bool only_tones_changed(const cv::Mat& reference, const cv::Mat& frame, const cv::Mat& moved_far,
                        cv::Rect cells, cv::Point motion) {
  // Levels of mean difference, at most, that a curve of the tones leaves to take the place of a
  // motion: the noise of a few grey levels in each frame. A thing that moved within a texture that
  // stayed, water over water, leaves a curve the texture's grain, and is followed.
  constexpr float kNoiseLeft = 3;
  cv::Mat1b in_reference(reference.size(), 0), in_frame(reference.size(), 0);
  moved_far.copyTo(in_reference(cells));
  const cv::Rect moved_cells = (cells + motion) & cv::Rect({}, reference.size());
  if (moved_cells.empty()) return false;
  moved_far(moved_cells - motion - cells.tl()).copyTo(in_frame(moved_cells));
  return difference_left_by_tones(reference, frame, in_reference ^ in_frame) <= kNoiseLeft;
}

// The mean over `mask`, whose top left corner lies at `corner` in the reference, of what `motion`
// leaves around each pixel the better way: in place, the reference against the frame moved by it,
// or from where the reference shows the thing, the frame against the reference moved back. Where
// the mask holds both where the reference shows a thing and where it went, its motion leaves
// little either way, each over its own place. Around each pixel, not at it: over specks that
// changed, most pixels agree one way or the other by chance. The largest float where under half of
// the mask's pixels can be compared.
float difference_left_either_way(const cv::Mat& reference, const cv::Mat& frame,
                                 const cv::Mat& mask, cv::Point corner, cv::Point motion) {
  const cv::Rect within = cv::Rect({}, reference.size()) & cv::Rect({}, frame.size());
  const cv::Rect here =
      cv::Rect(corner, mask.size()) & within & (within - motion) & (within + motion);
  if (here.empty()) return std::numeric_limits<float>::max();
  const cv::Mat compared = mask(here - corner);
  if (2 * cv::countNonZero(compared) < cv::countNonZero(mask)) {
    return std::numeric_limits<float>::max();
  }
  const auto around = [](const cv::Mat& a, const cv::Mat& b) {
    cv::Mat difference, mean;
    cv::absdiff(a, b, difference);
    cv::blur(difference, mean, {kMeanWindow, kMeanWindow});
    return mean;
  };
  const cv::Mat in_place = around(reference(here), frame(here + motion));
  const cv::Mat from_the_reference = around(frame(here), reference(here - motion));
  return static_cast<float>(cv::mean(cv::min(in_place, from_the_reference), compared)[0]);
}

// A thing's motion, and the mean difference it leaves over the region's own cells.
struct FoundMotion {
  MovedThing thing;
  float left;  // levels
  // Whether the descent to the whole pixel ran past the reach searched: there the cost still fell
  // at the search's edge, and what lies beyond was never weighed against the rest.
  bool past_reach;
};

// How a motion found by a search stands where no motion found before is there to beat: by what it
// explains of the region's cells in place, or, after a nearer search that found none, by the lesser
// of that and what it explains from where the reference shows the thing, if it explains the cells
// in place at least somewhat better than no motion, or is pinned from where the reference shows
// the thing (CellsExplained::explains_either_way()).
enum class Standing { kInPlace, kEitherWay };

// The long vectors' box, widened by `by` on every side, within both images.
cv::Rect box_around(const FarRegion& region, int by, const cv::Mat& reference,
                    const cv::Mat& frame) {
  return widened_box(region, by) & cv::Rect({}, reference.size()) & cv::Rect({}, frame.size());
}

// Where the frame, moved by `motion`, differs from the reference over `where`, by the mean over the
// window: a CV_8UC1 mask. Band by band: a band's blur reads the rows beyond it from the whole
// difference.
cv::Mat differs_after(const cv::Mat& reference, const cv::Mat& frame, cv::Rect where,
                      cv::Point motion) {
  const cv::Mat reference_part = reference(where);
  const cv::Mat frame_part = frame(where + motion);
  cv::Mat difference(where.size(), CV_8UC1);
  in_bands(where.size(), [&](cv::Range rows) {
    cv::Mat band = difference.rowRange(rows);
    cv::absdiff(reference_part.rowRange(rows), frame_part.rowRange(rows), band);
  });
  cv::Mat changed(where.size(), CV_8UC1);
  in_bands(where.size(), [&](cv::Range rows) {
    cv::Mat mean;
    cv::blur(difference.rowRange(rows), mean, {kMeanWindow, kMeanWindow});
    cv::Mat band = changed.rowRange(rows);
    cv::compare(mean, kChangedMean, band, cv::CMP_GT);
  });
  return changed;
}

constexpr int kCoarse = 4;  // level-1 pixels of a pixel of the first search

// The search of a motion over what changed in a box, at a quarter of the size out to `reach` of its
// pixels and from there down to the whole pixel. No motion searched takes the box beyond that
// reach, so only that much is binned, on the whole image's grid of blocks; the reference's part
// begins where the frame's does.
struct CoarseSearch {
  cv::Mat reference;
  cv::Mat frame;
  cv::Rect box;
  cv::Mat changed;  // over the box: where the frame differs from the reference in place
  int reach;
  cv::Rect small_box;  // the box, at a quarter of the size
  cv::Rect searched;   // what is binned, at a quarter of the size
  cv::Mat binned_reference;
  cv::Mat binned_frame;
  cv::Point known;  // a motion found already, at a quarter of the size, or none

  // The first best motion of what changed over `where`, a part of the box, at a quarter of the
  // size, and from there down to the whole pixel; none where `where` is too small to bin. `back`
  // searches the frame against the reference instead, from where the reference shows the thing,
  // and gives the motion that takes the reference onto the frame all the same.
  std::optional<cv::Point> best_over(cv::Rect where, bool back = false) const {
    const cv::Mat part = changed(where - box.tl());
    const cv::Rect small = cv::Rect(where.tl() / kCoarse, where.size() / kCoarse) & small_box;
    if (small.empty()) return {};
    cv::Mat small_mask;
    cv::resize(part, small_mask, small.size(), 0, 0, cv::INTER_NEAREST);
    const cv::Point corner = small.tl() - searched.tl();
    if (back) {
      const cv::Point coarse =
          first_best_motion(binned_frame, binned_reference, small_mask, corner, reach, -known);
      return -whole_pixel_minimum(MovedDifference(frame, reference, part, where.tl()),
                                  kCoarse * coarse);
    }
    const cv::Point coarse =
        first_best_motion(binned_reference, binned_frame, small_mask, corner, reach, known);
    return whole_pixel_minimum(MovedDifference(reference, frame, part, where.tl()),
                               kCoarse * coarse);
  }
};

// The search over `box`, out to `farthest` level-1 pixels, from `to_beat`'s motion where given;
// none where the box, or its quarter, is empty.
std::optional<CoarseSearch> coarse_search(const cv::Mat& reference, const cv::Mat& frame,
                                          cv::Rect box, int farthest, const FoundMotion* to_beat) {
  if (box.empty()) return {};
  const int reach = farthest / kCoarse + 1;
  const cv::Rect small_box(box.tl() / kCoarse, box.size() / kCoarse);
  if (small_box.empty()) return {};
  const cv::Rect searched = grown_within(small_box, reach, frame.size() / kCoarse);
  const auto binned = [&](const cv::Mat& image) {
    const cv::Rect part = searched & cv::Rect({}, image.size() / kCoarse);
    return binning_by4_8UC1_neon(image({part.tl() * kCoarse, part.size() * kCoarse}));
  };
  const cv::Point known = to_beat ? cv::Point(cvRound(to_beat->thing.motion.x / kCoarse),
                                              cvRound(to_beat->thing.motion.y / kCoarse))
                                  : cv::Point(0, 0);
  const cv::Mat changed = differs_after(reference, frame, box, {});
  return CoarseSearch{reference,         frame,         box,  changed, reach, small_box, searched,
                      binned(reference), binned(frame), known};
}

// What a motion explains of what the flow found to have moved far, the region's own cells, over
// `cells` of the reference. Where the cells lie where the frame shows the thing, over the ground
// that the reference shows there, the thing's motion explains them from where the reference shows
// it, the motion back: over the cells in place, it sets the reference's ground beside ground
// farther along in the frame, which a chance motion along streaks of the ground matches better. So
// two motions are weighed against each other by the lesser of the two; a motion stands on its own
// by what it explains in place, as a chance motion may match ground to ground from somewhere else.
struct CellsExplained {
  cv::Rect cells;
  cv::Mat moved_far;  // over `cells`
  MovedDifference in_place;
  MovedDifference from_the_reference;  // of the motion back

  float weighed(cv::Point motion) const {
    return std::min(in_place(motion), from_the_reference(-motion));
  }

  // Of the difference that no motion leaves over the cells, what a motion that explains them may
  // leave.
  static constexpr float kExplains = 0.5f;

  // Whether `motion` explains the cells the lesser of the two ways weighed, and either leaves less
  // in place than no motion or is pinned back (pinned_back()): how a motion searched out to the
  // farthest reach stands (Standing::kEitherWay). Cells that lie wholly where the frame shows the
  // thing, over ground that the reference shows there, the thing's motion explains only back: in
  // place it sets the reference's ground beside other ground, farther along in the frame, which
  // leaves more than the frame's thing does, however well the motion fits. A plain patch matched
  // back on plain ground, which a step to any side matches as well, is held off as a motion
  // searched back is.
  bool explains_either_way(cv::Point motion) const {
    const float left_by_none = in_place({0, 0});
    return weighed(motion) <= kExplains * left_by_none &&
           (in_place(motion) < left_by_none || pinned_back(motion));
  }

  // Searched back, a plain part of the frame that changed matches any plain part of the reference
  // far off, a still frame's too, and matches it as well a pixel of the coarse search to any side.
  // So a motion found back stands only where it is pinned: moved by that pixel any way, it leaves
  // more by a level at least.
  bool pinned_back(cv::Point motion) const {
    constexpr float kPinned = 1;  // levels of mean difference over the region's cells
    const float left = from_the_reference(-motion);
    for (const cv::Point step : {cv::Point(kCoarse, 0), cv::Point(-kCoarse, 0),
                                 cv::Point(0, kCoarse), cv::Point(0, -kCoarse)}) {
      if (from_the_reference(-motion - step) < left + kPinned) return false;
    }
    return true;
  }
};

CellsExplained cells_explained(const FarRegion& region, const cv::Mat& reference,
                               const cv::Mat& frame) {
  const cv::Rect cells = box_in_pixels(region) & cv::Rect({}, reference.size());
  cv::Mat moved_far;
  cv::resize(region.cells, moved_far, region.cells.size() * kPatchSize, 0, 0, cv::INTER_NEAREST);
  moved_far = moved_far(cells);
  return {cells, moved_far, MovedDifference(reference, frame, moved_far, cells.tl()),
          MovedDifference(frame, reference, moved_far, cells.tl())};
}

// The box that holds the thing whole at the reference's place, from `shown`, where the frame
// changed and agrees after the `best` motion there, over `kept` (`thing` and `agrees`, of its
// size). A part of the thing alike to the ground that the frame shows at the reference's place did
// not change there, and a cut-out bounded by what did left it behind a straight edge; but the frame
// shows that part at its own place, over other ground, and changed there: led back by the motion,
// where it agrees after it, that is the reference's place of the part too. Not where it leads back
// onto the thing at the reference's place, where the frame changed for the reference's own thing,
// over ground that agrees as well. Of that, the largest region, where it meets `shown`; else
// empty, as nothing tells more than `shown`.
cv::Rect shown_where_the_frame_shows_it(cv::Rect shown, const cv::Mat& reference,
                                        const cv::Mat& frame, cv::Rect kept, cv::Point best,
                                        const cv::Mat& thing, const cv::Mat& agrees) {
  const cv::Rect there = (kept + best) & cv::Rect({}, reference.size());
  if (there.empty()) return {};
  cv::Mat changed_there(kept.size(), CV_8UC1, cv::Scalar(0));
  differs_after(reference, frame, there, {}).copyTo(changed_there(there - best - kept.tl()));
  cv::Mat onto_the_thing(kept.size(), CV_8UC1, cv::Scalar(0));
  const cv::Rect both = kept & (kept - best);
  if (!both.empty()) thing(both + best - kept.tl()).copyTo(onto_the_thing(both - kept.tl()));
  const std::optional<Region> part = largest_region(changed_there & agrees & ~onto_the_thing);
  if (!part) return {};
  const cv::Rect box = part->box + kept.tl();
  return (box & shown).empty() ? cv::Rect() : shown | box;
}

// The thing that `best` moved, which may reach past the box searched by as much again: where the
// frame changed and the motion explains the change. Its sub-pixel is found on it alone. None where
// it is no solid whole, or where only its tones changed, which `only_tones` then tells.
std::optional<FoundMotion> thing_moved_by(cv::Point best, int farthest, const FarRegion& region,
                                          const CellsExplained& cells, const cv::Mat& reference,
                                          const cv::Mat& frame, const FrameScale& scale,
                                          bool* only_tones) {
  const float left = cells.weighed(best);  // what the motion leaves over the region's cells
  const cv::Rect kept =
      box_around(region, 2 * farthest, reference, frame) & (cv::Rect({}, frame.size()) - best);
  if (kept.empty()) return {};
  if (only_tones_changed(reference, frame, cells.moved_far, cells.cells, best)) {
    if (only_tones) *only_tones = true;
    return {};
  }
  const cv::Mat changed = differs_after(reference, frame, kept, {});
  cv::Mat agrees = ~differs_after(reference, frame, kept, best);
  const std::vector<Region> parts = largest_regions(changed & agrees, kShownParts);
  if (parts.empty()) return {};
  const Region& shown = parts.front();
  // A thing's flat parts agree with themselves after a short motion, so what changed within it may
  // be a lace; it is solid, too, where it agrees after its motion within what changed, filled.
  // Glitter agrees after a long motion in a lace either way.
  constexpr int kFilled = 15;  // level-1 pixels: gaps in what changed up to this wide are closed
  const auto solid = [&] {
    if (is_solid(shown, scale)) return true;
    const int filled_across = scale.odd(kFilled);
    cv::Mat filled;
    cv::morphologyEx(changed, filled, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_RECT, {filled_across, filled_across}));
    const auto within_filled = largest_region(filled & agrees);
    return within_filled && is_solid(*within_filled, scale);
  };
  if (!solid() && !closes_into_one_body(shown, scale)) return {};
  // The sub-pixel is measured on what agrees at the whole pixel or at any of its four neighbours:
  // each neighbour adds to `agrees` through a view of it.
  for (const cv::Point step :
       {cv::Point(1, 0), cv::Point(-1, 0), cv::Point(0, 1), cv::Point(0, -1)}) {
    const cv::Rect inside = kept & (cv::Rect({}, frame.size()) - best - step);
    if (inside.empty()) continue;
    cv::Mat there = agrees(inside - kept.tl());
    there |= ~differs_after(reference, frame, inside, best + step);
  }
  const cv::Mat thing = changed & agrees;
  const MovedDifference on_thing(reference, frame, thing, kept.tl());
  FoundMotion found{{sub_pixel_minimum(on_thing, best),
                     where_shown(parts, kept.tl(), cells.cells, best), thing, kept.tl(), changed},
                    left,
                    std::max(std::abs(best.x), std::abs(best.y)) > farthest};
  found.thing.whole = shown_where_the_frame_shows_it(found.thing.shown, reference, frame, kept,
                                                     best, thing, agrees);
  return found;
}

// rigid_motion(), with every motion searched out to `farthest` level-1 pixels, among all that
// changed that far around the region. Given a motion found already, a motion is wanted only where
// it leaves less over the region's cells than that one: the search starts from the known motion's
// cost, and none is given where the motion found at the whole pixel leaves as much or more. Given
// the `nearer` reach of a search before, what changed within it is searched as far, as well.
std::optional<FoundMotion> motion_out_to(int farthest, const FarRegion& region,
                                         const cv::Mat& reference, const cv::Mat& frame,
                                         const FrameScale& scale, bool* only_tones,
                                         const FoundMotion* to_beat = nullptr, int nearer = 0,
                                         Standing standing = Standing::kInPlace) {
  if (only_tones) *only_tones = false;
  // Of the difference left by no motion, what a motion may leave around each pixel the better way
  // over a region that holds both places of the thing: of two differences that a chance motion
  // leaves alike, the lesser is less than either.
  constexpr float kExplainsEitherWay = 0.25f;
  const std::optional<CoarseSearch> search = coarse_search(
      reference, frame, box_around(region, farthest, reference, frame), farthest, to_beat);
  if (!search) return {};
  cv::Point best = *search->best_over(search->box);  // never none: the box bins to `small_box`
  // It must explain what the flow found to have moved far: the region's own cells.
  const CellsExplained explained = cells_explained(region, reference, frame);
  // Where what changed out to the farthest motion is mostly what no motion explains, as clutter
  // that a darker frame shows in other tones than the reference, the cost over it is nearly flat:
  // the thing's motion leaves hardly less there than a chance motion far away, and the first
  // search, at a quarter of the size, may settle on the chance motion. So the motion is searched
  // as far over what changed within `nearer` of the region, as the nearer search weighed it, too.
  // It is kept where all that changed cannot tell it from the other, leaving as much within a
  // level, and the region's cells can: it leaves less over them.
  if (nearer > 0 && nearer < farthest) {
    constexpr float kAlike = 1;  // levels of mean difference over all that changed
    const std::optional<cv::Point> near_best =
        search->best_over(box_around(region, nearer, reference, frame));
    const MovedDifference cost(reference, frame, search->changed, search->box.tl());
    if (near_best && cost(*near_best) <= cost(best) + kAlike &&
        explained.weighed(*near_best) < explained.weighed(best)) {
      best = *near_best;
    }
  }
  const float left_by_none = explained.in_place({0, 0});
  // Over a region that holds both places of the thing, a motion explains a place in place or from
  // where the reference shows the thing, and the region around each pixel the better way.
  const auto stands_either_way = [&](float left_in_its_way, cv::Point motion) {
    return left_in_its_way < left_by_none &&
           difference_left_either_way(reference, frame, explained.moved_far, explained.cells.tl(),
                                      motion) <= kExplainsEitherWay * left_by_none;
  };
  const auto stands = [&] {
    // A motion that beats one found already need only explain the cells better than that one did.
    if (to_beat) return explained.weighed(best) < to_beat->left;
    if (standing == Standing::kInPlace) {
      return explained.in_place(best) <= CellsExplained::kExplains * left_by_none ||
             (region.both_places && stands_either_way(explained.in_place(best), best));
    }
    return explained.explains_either_way(best);
  };
  bool found = best != cv::Point(0, 0) && stands();
  // Where the region holds both places of the thing and lies mostly where the frame shows it, all
  // that changed weighs the thing's motion in place by a crescent of ground set beside ground
  // farther along, and a chance motion that matches ground to ground there may come out first. So
  // where no motion stands, the motion is searched back as well, the frame against the reference,
  // and stands as the same rule weighs it from where the reference shows the thing.
  if (!found && region.both_places && !to_beat && standing == Standing::kInPlace) {
    const cv::Point back = *search->best_over(search->box, /*back=*/true);
    if (back != cv::Point(0, 0) && stands_either_way(explained.from_the_reference(-back), back) &&
        explained.pinned_back(back)) {
      best = back;
      found = true;
    }
  }
  if (!found) return {};
  return thing_moved_by(best, farthest, region, explained, reference, frame, scale, only_tones);
}

// The thing of `region` at the chain's pace from `neighbours_motion`, in level-1 pixels: the
// whole-pixel motion that the descent settles on over what changed from the neighbour's motion
// back, or else from twice it, that explains the region's cells as a motion found out to the
// farthest reach must (CellsExplained::explains_either_way()) and still keeps the pace.
std::optional<MovedThing> thing_at_the_pace_in(const FarRegion& region, const cv::Mat& reference,
                                               const cv::Mat& frame, const FrameScale& scale,
                                               cv::Point2f neighbours_motion) {
  const int farthest = scale.length(kFarthest);
  const cv::Rect box = box_around(region, farthest, reference, frame);
  if (box.empty()) return {};
  const cv::Mat changed = differs_after(reference, frame, box, {});
  const MovedDifference cost(reference, frame, changed, box.tl());
  const CellsExplained explained = cells_explained(region, reference, frame);
  for (const cv::Point2f about : {-neighbours_motion, 2.0f * neighbours_motion}) {
    const cv::Point best = whole_pixel_minimum(cost, cv::Point(cvRound(about.x), cvRound(about.y)));
    if (best == cv::Point(0, 0) || !explained.explains_either_way(best)) continue;
    const std::optional<FoundMotion> found =
        thing_moved_by(best, farthest, region, explained, reference, frame, scale, nullptr);
    if (found && keeps_the_chains_pace(found->thing.motion, neighbours_motion)) return found->thing;
  }
  return {};
}

}  // namespace

std::vector<FarRegion> follow_the_camera_where_a_thing_moved_far(Flow& flow,
                                                                 const FrameScale& scale) {
  constexpr int kLongestMend = 8;  // level-1 pixels
  constexpr int kFewestCells = 6;
  cv::Mat1f length;
  cv::magnitude(flow.x, flow.y, length);
  const cv::Mat far = length > scale.length(kLongestMend);
  std::vector<FarRegion> regions;
  for (const Region& region : regions_largest_first(far)) {
    if (region.area < scale.area(kFewestCells)) break;
    double x = 0, y = 0;
    cv::minMaxLoc(cv::abs(flow.x), nullptr, &x, nullptr, nullptr, region.mask);
    cv::minMaxLoc(cv::abs(flow.y), nullptr, &y, nullptr, nullptr, region.mask);
    regions.push_back({region.mask, region.box, static_cast<int>(std::ceil(std::max(x, y)))});
  }
  flow.clear(far);
  return regions;
}

std::optional<FarRegion> unfollowed_region(const cv::Mat1b& reference, const DisFlowLevel& frame,
                                           const Flow& flow, const FrameScale& scale) {
  constexpr int kChanged = 16;  // levels of mean difference over a cell
  constexpr int kReach = 80;    // level-1 pixels: the search then reaches twice as far
  cv::Mat1b changed(flow.size(), 0);
  // Each cell on its own, so rows of cells side by side; a cell compares its patch's pixels.
  const auto compare_rows = [&](int begin, int end) {
    for_each_cell({flow.size().width, end - begin}, [&](cv::Point at) {
      const cv::Point cell(at.x, begin + at.y);
      const cv::Point top_left = cell * kPatchSize;
      if (top_left.x + kPatchSize > reference.cols || top_left.y + kPatchSize > reference.rows) {
        return;
      }
      const Patch wanted = load_patch_8x8(reference, top_left);
      const Patch found = frame.patch_at(top_left, flow.at(cell));
      int sum = 0;
      for (int k = 0; k < kPatchArea; ++k) sum += std::abs(wanted[k] - found[k]);
      if (sum > kChanged * kPatchArea) changed(cell) = 255;
    });
  };
  neon::for_each_band(flow.size().height, flow.size().area() * kPatchArea, compare_rows,
                      neon::Workers::kCapture);
  cv::medianBlur(changed, changed, 3);
  const std::vector<Region> largest = largest_regions(changed, 2);
  if (largest.empty()) return {};
  FarRegion region{largest[0].mask, largest[0].box, scale.length(kReach), /*both_places=*/true};
  int area = largest[0].area;
  if (area < scale.area(kFewestChangedCells) && largest.size() == 2 &&
      are_two_places_of_one_thing(largest[0], largest[1], farthest_motion(region, scale))) {
    region.cells = largest[0].mask | largest[1].mask;
    region.box = largest[0].box | largest[1].box;
    area += largest[1].area;
  }
  if (area < scale.area(kFewestChangedCells)) return {};
  return region;
}

std::optional<MovedThing> rigid_motion(const FarRegion& region, const cv::Mat& reference,
                                       const cv::Mat& frame, const FrameScale& scale,
                                       bool* only_tones) {
  // The flow falls short of a long motion, at times by more than half: its vectors on a thing may
  // reach a half to a seventh of its motion, above all onto a neighbour in which the thing was
  // followed, where it moved as far as in both frames together. Within twice their length, a part
  // of the thing may then agree with another part, or with what it covers, well enough to pass for
  // its motion, and the frame's thing is pasted there, its texture doubled. So a motion found is
  // searched for again as far as any is, among all that changed that far around, and the motion
  // that leaves less over the region's cells is the thing's. The nearer search stays first: around
  // a small thing, the farther one weighs much that changed besides it, which may outweigh it.
  // A motion that the nearer search reached only past its edge is no motion for a farther one to
  // beat: in a large frame, whose flow falls short by more than half, it may be a chance match out
  // there, which leaves less over the region's cells than the thing's own motion. The farther
  // search then stands on its own.
  // Where the nearer search finds none, and not for a change of tones alone, its reach may have
  // fallen short of the thing: the region of the largest frame's long vectors, which reach a third
  // of the thing's motion, may lie where the frame shows the thing over the ground that the
  // reference shows, which the thing's motion explains only from where the reference shows it. So
  // it is searched as far as any, and a motion found stands by the lesser of what it explains
  // either way.
  const int nearer = farthest_motion(region, scale);
  std::optional<FoundMotion> found =
      motion_out_to(nearer, region, reference, frame, scale, only_tones);
  const int farthest = scale.length(kFarthest);
  if (!found && farthest > nearer && !(only_tones && *only_tones)) {
    found = motion_out_to(farthest, region, reference, frame, scale, nullptr, nullptr, nearer,
                          Standing::kEitherWay);
  } else if (found && farthest > nearer) {
    const FoundMotion* to_beat = found->past_reach ? nullptr : &*found;
    const std::optional<FoundMotion> farther =
        motion_out_to(farthest, region, reference, frame, scale, nullptr, to_beat, nearer);
    if (farther || !to_beat) found = farther;
  }
  if (!found) return {};
  return found->thing;
}

cv::Point2f motion_at_full_size(const MovedThing& thing, const cv::Mat& reference,
                                const cv::Mat& frame, const cv::Mat& curve, bool frame_is_darker) {
  constexpr int kSlack = 6;  // luma pixels of search beyond the doubled level-1 motion
  const cv::Point2f doubled = 2 * thing.motion;
  const cv::Point start = thing.luma_shift();
  const cv::Rect box = thing.luma_box() & cv::Rect({}, reference.size());
  const cv::Point slack(kSlack, kSlack);
  const cv::Rect window =
      cv::Rect(box.tl() + start - slack, box.br() + start + slack) & cv::Rect({}, frame.size());
  if (box.empty() || window.empty()) return doubled;
  cv::Mat pixels;
  cv::resize(thing.pixels, pixels, thing.pixels.size() * 2, 0, 0, cv::INTER_NEAREST);
  const cv::Mat reference_part =
      frame_is_darker ? reference(box) : brightened(reference(box), curve);
  const cv::Mat frame_part = frame_is_darker ? brightened(frame(window), curve) : frame(window);
  // The thing's motion takes the reference's part by it less `offset` onto the frame's part.
  const cv::Point offset = window.tl() - box.tl();
  const MovedDifference cost(reference_part, frame_part, pixels(cv::Rect({}, box.size())), {});
  const cv::Point best = whole_pixel_minimum(cost, start - offset, Neighbours::kEight);
  const cv::Point beyond = best + offset - start;
  if (std::abs(beyond.x) >= kSlack || std::abs(beyond.y) >= kSlack) return doubled;
  return sub_pixel_minimum(cost, best) + cv::Point2f(offset);
}

namespace {

// The search of a thing that moved far, over the regions of long vectors, largest first, and over
// what still differs after the flow. Each is searched at most once. Where only tones are to be told
// apart, `only_tones` gathers the cells of every region searched whose tones alone changed.
class FarSearch {
 public:
  FarSearch(Flow& flow, const cv::Mat1b& reference, const DisFlowLevel& frame,
            const FrameScale& scale, std::vector<FarRegion> regions, cv::Mat* only_tones)
      : flow_(flow),
        reference_(reference),
        frame_(frame),
        shown_(frame.img_ext(frame.roi)),
        scale_(scale),
        regions_(std::move(regions)),
        searched_region_(regions_.size(), false),
        only_tones_(only_tones) {}

  // The flow may fall short of a thing that moved far on all but a few cells, where it ran part of
  // the way on some texture of it. Those few match a chance motion nearby as well as the thing's
  // own, and a change of a level nearby, as another frame's fill leaves, draws a darker frame's
  // thing from its true motion to one a fifth as long and askew. What still differs after the flow
  // holds the whole thing, both where the reference shows it and where the frame does: a fragment
  // of it is searched only where that finds no thing.
  std::optional<MovedThing> in_the_largest_region_or_what_still_differs() {
    if (!regions_.empty()) {
      const FarRegion& largest = regions_.front();
      if (is_small(largest, scale_) && what_still_differs() &&
          lies_mostly_within(largest, *what_still_differs())) {
        if (auto thing = in_what_still_differs()) return thing;
      }
      if (auto thing = in_region(0)) return thing;
    }
    if (!searched_what_still_differs_) return in_what_still_differs();
    return {};
  }

  // A lesser region of long vectors comes last, and only one that lies beyond where the largest's
  // thing was searched: nearer, it is a fragment of what the largest region showed, of a thing that
  // moved farther than its vectors reach or of glitter, whose chance match passes for a motion.
  // Of those beyond, the largest `most` less one are searched so. The fragments near the largest
  // count for none: a larger frame's flow breaks a thing's long vectors into more of them, and
  // counted, they pushed the one beyond that showed the thing's motion out of the search.
  std::optional<MovedThing> in_a_lesser_region_beyond_the_largest(int most) {
    if (regions_.empty()) return {};
    const FarRegion& largest = regions_.front();
    const cv::Rect searched = widened_box(largest, farthest_motion(largest, scale_));
    int beyond = 1;
    for (size_t k = 1; k < regions_.size() && beyond < most; ++k) {
      if (!(box_in_pixels(regions_[k]) & searched).empty()) continue;
      ++beyond;
      if (auto thing = in_region(k)) return thing;
    }
    return {};
  }

  // Where no thing is found, the regions that none was searched in are still told apart where only
  // their tones changed, if that is asked for; a motion that one of them shows is not taken for a
  // thing.
  void note_the_rest() {
    if (!only_tones_) return;
    for (size_t k = 0; k < regions_.size(); ++k) {
      if (!searched_region_[k]) in_region(k);
    }
  }

 private:
  // A region of long vectors, searched for a thing; where only its tones changed, it is noted.
  std::optional<MovedThing> in_region(size_t k) {
    bool tones = false;
    searched_region_[k] = true;
    std::optional<MovedThing> thing = rigid_motion(regions_[k], reference_, shown_, scale_, &tones);
    if (tones && only_tones_) {
      if (only_tones_->empty()) *only_tones_ = cv::Mat::zeros(flow_.size(), CV_8UC1);
      *only_tones_ |= regions_[k].cells;
    }
    return thing;
  }

  // Where the flow fell short of the thing altogether, what still differs after it; found once
  // asked for.
  const std::optional<FarRegion>& what_still_differs() {
    if (!still_differs_) still_differs_ = unfollowed_region(reference_, frame_, flow_, scale_);
    return *still_differs_;
  }

  // What still differs, searched for a thing; once one is found, its cells there follow the camera.
  std::optional<MovedThing> in_what_still_differs() {
    searched_what_still_differs_ = true;
    const std::optional<FarRegion>& changed = what_still_differs();
    if (!changed) return {};
    std::optional<MovedThing> thing = rigid_motion(*changed, reference_, shown_, scale_);
    if (thing) flow_.clear(changed->cells);
    return thing;
  }

  Flow& flow_;
  const cv::Mat1b& reference_;
  const DisFlowLevel& frame_;
  const cv::Mat shown_;  // the frame's image, without its border
  const FrameScale& scale_;
  const std::vector<FarRegion> regions_;
  std::vector<bool> searched_region_;
  cv::Mat* only_tones_;
  std::optional<std::optional<FarRegion>> still_differs_;  // found once asked for
  bool searched_what_still_differs_ = false;
};

}  // namespace

std::optional<MovedThing> thing_that_moved_far(Flow& flow, const cv::Mat1b& reference,
                                               const DisFlowLevel& frame, cv::Mat* only_tones) {
  // Regions of long vectors searched for a thing: the largest, and the two largest of those beyond
  // it.
  constexpr int kMostSearched = 3;
  const FrameScale scale(reference.size() * 2);
  // Every region of long vectors is wanted. A larger frame's flow breaks a thing's vectors and a
  // drift's into more of them, and the one beyond the largest that shows the thing may come after
  // the fragments beside it, which the search passes over. Where only tones are to be told apart,
  // a gradient that the frame shows in other tones may draw the flow along it in many places, the
  // more of them the larger the frame.
  std::vector<FarRegion> regions = follow_the_camera_where_a_thing_moved_far(flow, scale);
  if (only_tones) only_tones->release();
  FarSearch search(flow, reference, frame, scale, std::move(regions), only_tones);
  if (auto thing = search.in_the_largest_region_or_what_still_differs()) return thing;
  if (auto thing = search.in_a_lesser_region_beyond_the_largest(kMostSearched)) return thing;
  search.note_the_rest();
  return {};
}

Flow flow_after_the_thing(const Flow& flow, cv::Point2f motion, bool on_from_the_flow) {
  if (on_from_the_flow) return {flow.x + motion.x, flow.y + motion.y};
  return Flow::constant(flow.size(), motion);
}

bool keeps_the_chains_pace(cv::Point2f motion, cv::Point2f neighbours_motion) {
  // A thing's pace changes from step to step, and each motion is searched on its own.
  constexpr float kPaceKept = 0.35f;  // of the neighbour's motion
  constexpr float kLeast = 3.0f;      // level-1 pixels
  const float off = std::max(kLeast, kPaceKept * static_cast<float>(cv::norm(neighbours_motion)));
  const auto near = [&](cv::Point2f expected) { return cv::norm(motion - expected) <= off; };
  return near(2.0f * neighbours_motion) || near(-neighbours_motion);
}

std::optional<MovedThing> thing_at_the_chains_pace(Flow& flow, const cv::Mat1b& reference,
                                                   const DisFlowLevel& frame,
                                                   cv::Point2f neighbours_motion) {
  const FrameScale scale(reference.size() * 2);
  const cv::Mat shown = frame.img_ext(frame.roi);
  for (const FarRegion& region : follow_the_camera_where_a_thing_moved_far(flow, scale)) {
    if (std::optional<MovedThing> thing =
            thing_at_the_pace_in(region, reference, shown, scale, neighbours_motion)) {
      return thing;
    }
  }
  return {};
}

}  // namespace qohdr::zoom
