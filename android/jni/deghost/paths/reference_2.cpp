#include <array>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <vector>

#include "deghost/channels.h"
#include "deghost/dark_mask.h"
#include "deghost/dark_repaint.h"
#include "deghost/map_filters.h"
#include "deghost/paths/paths.h"
#include "deghost/repaint_grain.h"
#include "deghost/repair.h"
#include "deghost/square_means.h"
#include "deghost/thin_runs.h"
#include "deghost/tone_curves.h"
#include "deghost/weight_ramp.h"
#include "image/boxes.h"
#include "image/cell_map.h"
#include "image/clipped.h"
#include "image/color_curves.h"
#include "image/components.h"
#include "support/check.h"
#include "support/log.h"
#include "support/thread_pool.h"

namespace qohdr {
namespace {

constexpr int kReference = 2;

// Binned: how far the re-toned reference stands in for a darker frame, 128 where the reference's
// brightest channel is dark and 0 where it is bright, kept a pixel off the bright areas' edges.
cv::Mat dark_region_weight(const cv::Mat& ref_bgr) {
  constexpr int kDarkLevel = 120;    // the reference's brightest channel, up to this level
  constexpr int kBrightLevel = 150;  // and from this one on
  cv::Mat weight = look_up(channel_max(ref_bgr), exposure_table(kDarkLevel, kBrightLevel));
  erode_square(weight, kOnePixelAround);
  return weight;
}

// A sliver that the alignment cut from a thing that moved, a few pixels wide and dark where the
// reference is white. The grain of so thin a run is no measure, and the window's mean averages it
// down to what the curve misses near the white: it would stay in the picture as a grey ribbon along
// the thing's rim. A frame in register shows nothing so far below the reference's white, and a run
// of some length is no speck. 255 over such runs, a little widened, else 0. `matched` is the darker
// frame as match_to_aligned_reference() matches it to the reference.
cv::Mat dark_slivers_in_white(const cv::Mat& matched, const BinnedFrame& reference) {
  constexpr int kWhite = 240;    // the reference's darkest channel, from this level
  constexpr int kFarBelow = 60;  // grey levels below the reference in every channel
  constexpr int kLeastRun = 16;  // binned pixels
  constexpr int kWidened = 3;    // binned pixels, the side of the square
  cv::Mat below;
  cv::subtract(reference.bgr, matched, below);
  cv::Mat slivers = (channel_min(below) > kFarBelow) & (channel_min(reference.bgr) >= kWhite);
  if (paint_long_runs(slivers, kLeastRun, 255)) dilate_square(slivers, kWidened);
  return slivers;
}

// The normal capture's dark mask compares the grain of each small neighbourhood, and a darker
// frame's grain differs from the reference's wherever its texture is a fraction of a pixel off, as
// in a sunlit sea taken by hand, or magnified by the curve: compared with the reference alone, much
// of a still frame would pass for moved, and be repainted flatter than it was. A thing that moved
// changes the mean of the neighbourhood too, and a darker frame counts as moved only where that
// changed. A sliver narrower than the neighbourhood changes its mean by that share of its own
// difference alone, as the rim of a darker frame's own thing does, left beside the place that the
// alignment filled: a few pixels more of the fill take its change from just above the threshold to
// just below it, and the whole sliver would stay in the picture. So the mean is also taken over a
// window that such a sliver fills. `matched` is the darker frame as match_to_aligned_reference()
// matches it to the reference, and `reference` the reference's binned BGR, each with its means.
cv::Mat changed_in_the_mean(const SquareMeans& matched, const SquareMeans& reference) {
  constexpr int kDifference = 36;  // grey levels in some channel, in the reference's tones
  // Near the reference's white the curve misses where that white begins, and a sky or a sea that
  // the darker frames grade shows a little darker than the reference there.
  constexpr int kBright = 230;            // from this level of the mean, in some channel
  constexpr int kDifferenceInWhite = 64;  // grey levels in some channel
  constexpr struct {
    int window;  // binned pixels, the side of the square that is averaged
    int reach;   // binned pixels: the mean's change reaches the thing's outline
  } kNeighbourhoods[] = {{7, 9}, {3, 3}};
  cv::Mat changed(matched.image().size(), CV_8UC1, cv::Scalar(0));
  for (const auto [window, reach] : kNeighbourhoods) {
    const cv::Mat& around_matched = matched.over(window);
    const cv::Mat& around_reference = reference.over(window);
    const cv::Mat difference = max_channel_difference(around_matched, around_reference);
    const cv::Mat bright = channel_max(around_reference) >= kBright;
    cv::Mat own = ((difference > kDifference) & ~bright) | (difference > kDifferenceInWhite);
    dilate_square(own, reach);
    changed |= own;
  }
  return changed;
}

// How far a darker frame, matched to the reference, usually lies from the reference in one channel
// at each of the reference's levels, over the whole picture: the curve's own miss, which grows
// near white, and the grain. Departures in grey levels, the frame's less the reference's.
struct UsualMiss {
  std::array<int, kLevels> least{};   // below this departure lie kTail percent of the pixels
  std::array<int, kLevels> most{};    // above this one lie kTail percent
  std::array<bool, kLevels> known{};  // whether enough pixels lie near the level to tell

  static constexpr int kTail = 5;          // percent on each side
  static constexpr int kLevelReach = 4;    // levels on each side of a level whose pixels count
  static constexpr int kLeastPixels = 50;  // near a level, for it to be known
};

// The usual miss of `departure` (CV_16SC1) at each `level` (CV_8UC1) of the reference.
UsualMiss usual_miss(const cv::Mat& level, const cv::Mat& departure) {
  constexpr int kFarthest = kLevels - 1;              // grey levels of departure, either way
  constexpr int kDepartures = 2 * kFarthest + 1;      // from -kFarthest to kFarthest
  std::vector<int> counts(kLevels * kDepartures, 0);  // [level][departure + kFarthest]
  for (int y = 0; y < level.rows; ++y) {
    const uint8_t* l = level.ptr<uint8_t>(y);
    const int16_t* d = departure.ptr<int16_t>(y);
    for (int x = 0; x < level.cols; ++x) ++counts[l[x] * kDepartures + d[x] + kFarthest];
  }
  UsualMiss miss;
  std::vector<int> near(kDepartures, 0);  // the counts of the levels within reach
  int total = 0;
  const auto take = [&](int l, int sign) {
    if (l < 0 || l >= kLevels) return;
    const int* row = &counts[l * kDepartures];
    for (int d = 0; d < kDepartures; ++d) {
      near[d] += sign * row[d];
      total += sign * row[d];
    }
  };
  for (int l = 0; l < UsualMiss::kLevelReach; ++l) take(l, 1);
  for (int l = 0; l < kLevels; ++l) {
    take(l + UsualMiss::kLevelReach, 1);
    take(l - UsualMiss::kLevelReach - 1, -1);
    if (total < UsualMiss::kLeastPixels) continue;
    const int tail = total * UsualMiss::kTail / 100;
    // The first departure from each end past which more than the tail lies.
    int d = 0;
    for (int seen = near[d]; seen <= tail; seen += near[d]) ++d;
    miss.least[l] = d - kFarthest;
    d = kDepartures - 1;
    for (int seen = near[d]; seen <= tail; seen += near[d]) --d;
    miss.most[l] = d - kFarthest;
    miss.known[l] = true;
  }
  return miss;
}

// Where the reference clips one channel of a bright thing and shows the others, the dark mask
// trusts the darker frame, and the change of the mean asks for more than a thing may differ
// there: a thing that moved over a face whose red clips would stay in the picture in fragments. But
// in a channel that the reference shows, the curve misses little, and what it usually misses at
// each level is known from the whole picture. A darker frame whose mean departs to one side of that
// usual miss, by a margin, in some channel that the reference shows, moved; so long as it does so
// over a solid region, not at a speck of grain, and so long as it owns less than kTail percent of
// the pixels near its level. 255 there and half a window around, else 0. `matched` is the darker
// frame as match_to_aligned_reference() matches it to the reference, and `reference` the
// reference's binned BGR, each with its means. Where the alignment had nothing of the frame to
// show (`unfilled`, binned, or empty), the frame shows its edge stretched, and whether that is
// repainted is the repaint's own judgement of streaks: those pixels, and the means that reach
// them, are left out; so is a band along the frame's edge, where a frame taken by hand shows what
// the alignment stretched though it may not say so, and where the reference is bright the repaint
// of so thin a band is a pale strip. Nor does a departure below the usual miss alone count where
// the alignment filled the place that a thing hid (`filled`, binned, or empty) and the reference
// clips a channel (`clips`, binned), so long as it covers at least half of what tells there in that
// region of the place: the fill is the reference darkened by the gains of the still cells around
// it, and gains a few levels low leave the whole place darker, solidly. The repaint from the
// reference would then give the clipped channel the curve's level, which lacks the shading that the
// fill kept, and the rest their own: an olive patch on a red surface. Where only a part of the
// region departs below and the rest keeps to the usual miss, the gains were not low: that part lies
// off the surface that they were found on, as where the place runs onto the reference's own thing,
// whose clipped yellow the gains of a pale board around darken to the board's flat tone, a greenish
// wedge at the thing's rim. It is repainted, as is a fill that departs above the usual miss, which
// shows what the reference's surface darkened does not.
cv::Mat departs_in_a_shown_channel(const SquareMeans& matched, const SquareMeans& reference,
                                   const cv::Mat& unfilled, const cv::Mat& filled,
                                   const cv::Mat& clips) {
  constexpr int kWindow = 5;    // binned pixels, the side of the square that is averaged
  constexpr int kBright = 220;  // the reference's brightest channel, from this level of its mean
  constexpr int kShown = 245;   // a channel whose mean lies below this level shows its tone
  constexpr int kBeyond = 16;   // grey levels beyond the usual miss
  constexpr int kSolid = 5;     // binned pixels, the side of a square that fits into the region
  constexpr int kEdge = 8;      // binned pixels, the width of the band along the frame's edge
  const cv::Mat& around_matched = matched.over(kWindow);
  const cv::Mat& around_reference = reference.over(kWindow);
  std::array<cv::Mat, 3> matched_channels, reference_channels;
  cv::split(around_matched, matched_channels.data());
  cv::split(around_reference, reference_channels.data());
  std::array<UsualMiss, 3> misses;
  run_side_by_side(3, [&](int c) {
    cv::Mat departure;
    cv::subtract(matched_channels[c], reference_channels[c], departure, cv::noArray(), CV_16S);
    misses[c] = usual_miss(reference_channels[c], departure);
  });
  // kMarked where the mean departs above the usual miss in some channel, kBelow where it departs
  // below it alone, kKept where it keeps to it in the channels that tell, 0 where none tells.
  constexpr uint8_t kKept = 1;
  constexpr uint8_t kBelow = 2;
  const cv::Mat departure = map_pixels(
      [&misses](const cv::Vec3b& own, const cv::Vec3b& seen) {
        uint8_t found = 0;
        if (max_channel(seen) < kBright) return found;
        for (int c = 0; c < 3; ++c) {
          const UsualMiss& miss = misses[c];
          const int level = seen[c];
          if (level >= kShown || !miss.known[level]) continue;
          const int departure = own[c] - level;
          if (departure > miss.most[level] + kBeyond) return static_cast<uint8_t>(kMarked);
          if (departure < miss.least[level] - kBeyond) {
            found = kBelow;
          } else if (found == 0) {
            found = kKept;
          }
        }
        return found;
      },
      around_matched, around_reference);
  cv::Mat departs = departure > kKept;
  if (!unfilled.empty()) {
    cv::Mat reached = unfilled.clone();  // with the means that reach it
    dilate_square(reached, kWindow);
    departs.setTo(0, reached);
  }
  if (!filled.empty()) {
    const cv::Mat below = (departure == kBelow) & clips;
    const cv::Mat mostly_below =
        regions_where(filled, (departure != 0) & clips, below,
                      [](int told, int below_too) { return 2 * below_too >= told; });
    departs.setTo(0, below & mostly_below);
  }
  departs = interior_only(departs, kEdge);
  // The mean of a thing's rim lies nearer the reference, up to half a window inside its outline.
  open_square(departs, kSolid);
  dilate_square(departs, kWindow);
  return departs;
}

// Where the reference clips every channel, any tone near white matches it, and a thing that moved
// in a darker frame passes there for what the reference hides. The two darker frames see inside
// that white, and each is the other's witness: where frame 0, matched to frame 1, departs from it
// in the mean, one of them shows a thing that the other does not. A departure beside what either is
// known to have moved is that thing's. Elsewhere the reference cannot tell which one moved, and
// frame 1 counts as moved there and up to the thing's outline: if the thing was its own, it is
// gone; if it was frame 0's, frame 0 keeps it as it did. Frame 0 holds the gradation of the white,
// which repainting both would lose.
void distrust_frame_1_where_the_darker_frames_disagree(const Burst& burst,
                                                       std::array<cv::Mat, kReference>& masks) {
  constexpr int kWindow = 7;       // binned pixels, the side of the square that is averaged
  constexpr int kReach = 9;        // binned pixels: the mean's change reaches the thing's outline
  constexpr int kDifference = 36;  // grey levels in some channel, in frame 1's tones
  constexpr int kSolid = 5;        // binned pixels, the side of a square that fits into the region
  constexpr int kGraded = 230;     // frame 1's brightest channel, below this level of its mean
  // Only windows wholly in the white: at a rim that the reference shows, a frame a pixel out of
  // register with the other departs as much.
  cv::Mat white = channel_min(burst.binned[kReference].bgr) >= kClippedLevel;
  erode_square(white, kWindow);
  if (cv::countNonZero(white) == 0) return;
  const cv::Mat& second = burst.binned[1].bgr;
  const SquareMeans first_means(match_to_aligned_reference(burst.binned[0].bgr, second));
  const SquareMeans second_means(second);
  const cv::Mat difference =
      max_channel_difference(first_means.over(kWindow), second_means.over(kWindow));
  cv::Mat known = moved_in(masks[0]) | moved_in(masks[1]);
  dilate_square(known, kReach);
  // Near frame 1's own white, as in a glow about the sun, the match misses as much.
  const cv::Mat graded = channel_max(second_means.over(kWindow)) < kGraded;
  cv::Mat disagree = (difference > kDifference) & white & graded & ~known;
  // A ripple that moved between the frames is a speck; a thing fills a solid region.
  open_square(disagree, kSolid);
  dilate_square(disagree, kReach);
  masks[1].setTo(0, disagree);
}

// Frames 0 and 1, binned, each as match_to_aligned_reference() matches it to the reference, with
// its means.
using MatchedMeans = std::array<std::optional<SquareMeans>, kReference>;

// The masks of frames 0 and 1 against the reference: 0 where the frame moved, 255 where it is
// still. Each frame is matched to the reference once, for its dark mask, the change of its mean,
// its slivers, its contradictions of the highlight and its departures in a channel that the
// reference shows, which are found side by side; so are the two frames. Those judgements share
// the frame's means, which are left in `matched` for the lend, and the reference's,
// `reference_means`. `clips` marks where the reference clips some channel, and `places` are the
// frames' filled places, each binned or empty.
std::array<cv::Mat, kReference> moved_masks(const Burst& burst, const SquareMeans& reference_means,
                                            const cv::Mat& clips,
                                            const std::array<cv::Mat, kReference>& places,
                                            MatchedMeans& matched) {
  const BinnedFrame& reference = burst.binned[kReference];
  std::array<cv::Mat, kReference> masks;
  run_side_by_side(kReference, [&](int i) {
    const BinnedFrame& frame = burst.binned[i];
    const SquareMeans& matched_means =
        matched[i].emplace(match_to_aligned_reference(frame.bgr, reference.bgr));
    const cv::Mat& matched_frame = matched_means.image();
    cv::Mat dark_mask, unchanged, slivers, contradicted, departs;
    run_each_side_by_side(
        [&] { dark_mask = dark_mask_against(frame, matched_frame, reference); },
        [&] { unchanged = ~changed_in_the_mean(matched_means, reference_means); },
        [&] { slivers = dark_slivers_in_white(matched_frame, reference); },
        [&] { contradicted = contradicts_the_highlight(matched_means, reference_means); },
        [&] {
          departs = departs_in_a_shown_channel(matched_means, reference_means,
                                               burst.unfilled_mask(i, matched_frame.size()),
                                               places[i], clips);
        });
    // A sliver, a contradiction of the highlight and a departure count as moved whatever the dark
    // mask says.
    masks[i] = cv::max(dark_mask, unchanged);
    masks[i].setTo(0, slivers | contradicted | departs);
  });
  distrust_frame_1_where_the_darker_frames_disagree(burst, masks);
  return masks;
}

// A darker frame whose flow followed a thing that moved carries the thing's motion into what lay
// around the thing's old place, and shows there what stood a step away. Over a reference that
// clips, that copy contradicts nothing, and the other darker frame, whose own thing stood there,
// would borrow it: a pale haze of the thing's surroundings would lie over its old place. The other
// frame is the witness: where a frame's flow copied what lay a step away over a reference that
// clips some channel (`clips`, binned) and the other darker frame moved, neither shows what stood
// there, and both count as moved.
void distrust_what_the_flow_dragged(const Burst& burst, const cv::Mat& clips,
                                    std::array<cv::Mat, kReference>& masks) {
  const std::array<cv::Mat, kReference> moved = {moved_in(masks[0]), moved_in(masks[1])};
  for (int i = 0; i < kReference; ++i) {
    if (i >= static_cast<int>(burst.copied_cells.size())) break;
    const cv::Mat copied = cells_on_grid(burst.copied_cells[i], burst.size(), clips.size());
    if (copied.empty()) continue;
    masks[i].setTo(0, copied & clips & moved[1 - i]);
  }
}

// Whether `mask` marks any binned pixel as moved. A repaint whose mask marks none has nothing to
// do, and its frames need not be binned for it.
bool marks_moved(const cv::Mat& mask) { return cv::countNonZero(moved_in(mask)) > 0; }

// Within this many binned pixels of a darker frame's filled place (the side of the square), the
// alignment may have left the rim of the frame's own thing beside the place that it filled.
constexpr int kBesideThePlace = 9;

// Frame 1's filled place, widened by kBesideThePlace, or empty.
cv::Mat beside_the_place(const cv::Mat& place) {
  if (place.empty()) return {};
  cv::Mat beside = place.clone();
  dilate_square(beside, kBesideThePlace);
  return beside;
}

// Where the reference clips some primaries of a bright surface and holds another, a thing that
// moved in frame 1 and shows the held primary as the surface does passes the dark mask, whose
// clipped channels tell nothing: the rim of frame 1's own yellow thing, which the alignment left
// beside the place that it filled on a yellow sail, stayed in the picture as a bright yellow
// sliver. Frame 0 shows the sail there, and frame 1, brought to frame 0's tones, stands far above
// it in a primary that the reference clips. Beside what moved in frame 1 and its filled place
// (`beside`, binned), where frame 0 is still, frame 1 counts as moved there.
void distrust_frame_1_above_frame_0_in_a_clipped_primary(const Burst& burst, const cv::Mat& beside,
                                                         std::array<cv::Mat, kReference>& masks) {
  constexpr int kAbove = 20;   // grey levels of frame 1, in a primary that the reference clips
  constexpr int kReach = 9;    // binned pixels, the side of the square around what moved
  constexpr int kWidened = 3;  // binned pixels, the side of the square
  if (beside.empty()) return;
  cv::Mat near = moved_in(masks[1]);
  dilate_square(near, kReach);
  near &= beside & still_in(masks[0]);
  if (cv::countNonZero(near) == 0) return;
  const cv::Mat& second = burst.binned[1].bgr;
  const cv::Mat first = match_to_aligned_reference(burst.binned[0].bgr, second);
  const cv::Mat above = mark_pixels(
      [](const cv::Vec3b& own, const cv::Vec3b& first_seen, const cv::Vec3b& seen) {
        if (min_channel(seen) >= kClippedLevel) return false;
        for (int c = 0; c < 3; ++c) {
          if (seen[c] >= kClippedLevel && own[c] - first_seen[c] > kAbove) return true;
        }
        return false;
      },
      second, first, burst.binned[kReference].bgr);
  cv::Mat rim = above & near;
  // The rim's own outline lies nearer the sail, and would stay as a faint line.
  dilate_square(rim, kWidened);
  masks[1].setTo(0, rim);
}

// Each darker frame lends the other only pixels that the other's own lend left as they were. A
// lend changes its frame only within the frame's filled place, and half a binned pixel beyond,
// where its weight is stretched over the frame. It reads the lending frame as far as its softened
// edge reaches beyond where it takes, (kSoftened - 1) / 2 binned pixels, and a pixel more: half
// for the stretch and half for the blur through which it keeps the grain. So it takes nothing
// within a margin of the lending frame's filled place that reaches a pixel further than that edge.
constexpr int kSoftened = 3;                      // binned pixels, the side of the square
constexpr int kClearOfTheLender = kSoftened + 2;  // binned pixels, the side of the square

// The curves that carry frame 0 to frame 1's tones over the whole picture, binned.
ToneCurves frame_0_to_frame_1s_tones(const Burst& burst) {
  return fit_curves(burst.binned[1].bgr, burst.binned[0].bgr, ToneShift::kBrighten);
}

// The curves that carry frame 0 to frame 1's tones over `around`, binned, each level kept within
// some levels of `whole`, those of the whole picture. The box holds frame 1's own thing, and a fit
// over it alone paired frame 0's sky with the thing's levels and bent each primary's curve its own
// way: frame 1 took a clipped sky beside the thing in a rainbow's hues.
ToneCurves frame_0_to_frame_1s_tones_about(const Burst& burst, cv::Rect around,
                                           const ToneCurves& whole) {
  constexpr int kMostBend = 20;  // levels from the whole picture's curves
  ToneCurves curves =
      fit_curves(burst.binned[1].bgr(around), burst.binned[0].bgr(around), ToneShift::kBrighten);
  keep_within(curves, whole, kMostBend);
  return curves;
}

// Frame 1 takes `lent` whole over the binned pixels `taken` (CV_8UC1, not 0 there), however thin,
// and softened beyond them.
void frame_1_takes(const Burst& burst, const GpuFrame& lent, const cv::Mat& taken) {
  cv::Mat weight = taken != 0;
  dilate_square(weight, kSoftened);
  box_mean(weight, kSoftened);
  weight.convertTo(weight, CV_8U, static_cast<double>(kFullWeight) / kMarked);
  blend_matching_grain(burst.frames[1], lent, weight);
}

// The re-toned reference stands in only where the reference is dark. Where it is bright or clipped,
// where the darker frames count most, a thing that moved would go into the fusion in two places.
// So each darker frame is judged against the reference, as the normal capture judges its dark
// frame, and repainted where it moved: from the other darker frame where that one is still, since
// it sees inside the reference's white too, and from the reference where both moved.
// A mask's edge lies a little inside the outline of what moved, whose rim passes for still, and
// frame 1 would lend its own thing's rim to frame 0: so it lends only some way off what moved in
// it, and frame 0 takes the reference nearer. Where the reference is white, it would give the white
// fill, which knows less of the highlight than frame 1 does; and so frame 1 takes frame 0 there,
// where that one is still, some way off what moved in it: water whose waves changed between the
// exposures passes in the white for a thing that moved in frame 1, and the fill left a flat grey
// block with straight sides where frame 1 held waves, which frame 0 shows. The reference is the
// longest exposure, whose moving water is smooth, and a repaint from it fades out from the moved
// pixels' edge, lest each patch of water stay a flat block, and gives way as the reference nears
// its white, lest its glare meet the frame's waves at a seam along the clip. `masks` are frames 0
// and 1's moved masks; `reference_means`, the binned reference's means; `frame_0_to_1`, the curves
// that carry frame 0 to frame 1's tones over the whole picture, or empty where they were not
// fitted.
void repaint_moved_darker_frames(const Burst& burst, const std::array<cv::Mat, kReference>& masks,
                                 const SquareMeans& reference_means,
                                 const ToneCurves& frame_0_to_1) {
  constexpr int kLenderMargin = 5;  // binned pixels, the side of the square
  const BinnedFrame& reference = burst.binned[kReference];
  const cv::Mat white = channel_min(reference.bgr) >= kClippedLevel;
  // Where the alignment had nothing of a darker frame to show, the frame shows its edge stretched.
  // Where the reference shows that as a streak (Burst::unfilled_streaks()), one that no frame saw,
  // the frame is repainted as where a thing moved in it; where the scene is smooth, the stretch
  // passes for it, and a repaint would leave a band of another frame's tones instead. The repaint
  // is from the reference, save where that clips some channel, whose level the re-toned reference
  // would not know (a red door's edge came out olive): there frame 1 takes frame 0, which a hand's
  // shake leaves its own view there, and does so throughout the reference's white, which tells
  // nothing of streaks. Frame 0, the darkest, keeps its stretch where the reference clips: frame 1
  // brought down to its tones would flatten the highlight that only frame 0 holds.
  const cv::Mat clips = channel_max(reference.bgr) >= kClippedLevel;
  std::array<cv::Mat, kReference> own_masks = masks;
  cv::Mat lent_by_first;
  for (int i = 0; i < kReference; ++i) {
    const cv::Mat streaks = burst.unfilled_streaks(i, kReference);
    if (streaks.empty()) continue;
    const cv::Mat unfilled = burst.unfilled_mask(i, white.size());
    own_masks[i] = masks[i].clone();
    own_masks[i].setTo(
        0, streaks & ~clips & agrees_beside(burst.binned[i].bgr, reference.bgr, unfilled));
    if (i == 1) {
      lent_by_first = ((streaks & clips) | (unfilled & white)) &
                      agrees_beside(burst.binned[0].bgr, burst.binned[1].bgr, unfilled);
      // Frame 0 lends only what the alignment had of it.
      if (const cv::Mat own = burst.unfilled_mask(0, white.size()); !own.empty()) {
        lent_by_first.setTo(0, own);
      }
      own_masks[i].setTo(0, lent_by_first);
    }
  }
  const auto& [first_mask, second_mask] = own_masks;
  cv::Mat first_still = first_mask.clone();
  erode_square(first_still, kLenderMargin);
  const cv::Mat from_first = moved_in(second_mask) & white & still_in(first_still);
  const cv::Mat edge_from_first =
      lent_by_first.empty() ? cv::Mat() : lent_by_first & still_in(first_still);
  cv::Mat second_repaint_mask = second_mask.clone();
  second_repaint_mask.setTo(kMarked, from_first);
  if (!edge_from_first.empty()) second_repaint_mask.setTo(kMarked, edge_from_first);
  cv::Mat lender = second_mask.clone();
  erode_square(lender, kLenderMargin);
  second_mask.copyTo(lender, white);
  const cv::Mat from_second = cv::max(first_mask, ~lender);
  const cv::Mat from_reference = cv::max(first_mask, lender);
  // The repaints read binned copies of their two frames. The fill left the reference as it was, and
  // its copy serves. Frames 0 and 1 are binned again after the fill: frame 1 once, since nothing
  // else paints it before its own repaint, and frame 0 again after its first repaint.
  const GpuFrames& frames = burst.frames;
  std::optional<BinnedFrame> second;
  const auto second_binned = [&] {
    if (!second) second = binned_by_4(frames[1]);
    return *second;
  };
  // Frame 0 first, from frame 1 as it was aligned.
  if (marks_moved(from_second)) {
    repaint_moved_dark_frame(
        Burst({frames[0], frames[1]}, {binned_by_4(frames[0]), second_binned()}), from_second);
  }
  // Then frame 0 from the reference where both moved, and frame 1 from it where it moved, side by
  // side: neither reads the frame that the other paints. Their lights as shot, which the fill and
  // the first repaint may have taken away where they moved, still tell what moved.
  const bool first_from_reference = marks_moved(from_reference);
  const bool second_from_reference = marks_moved(second_repaint_mask);
  const BinnedFrame second_filled = second_from_reference ? second_binned() : BinnedFrame{};
  run_each_side_by_side(
      [&] {
        if (!first_from_reference) return;
        repaint_moved_dark_frame(
            Burst({frames[0], frames[kReference]}, {binned_by_4(frames[0]), reference}),
            from_reference,
            {.shot_darkest = channel_min(burst.binned[0].bgr),
             .reference_means = &reference_means,
             .fades_from_the_edge = true});
      },
      [&] {
        if (!second_from_reference) return;
        repaint_moved_dark_frame(Burst({frames[1], frames[kReference]}, {second_filled, reference}),
                                 second_repaint_mask,
                                 {.shot_darkest = channel_min(burst.binned[1].bgr),
                                  .reference_means = &reference_means,
                                  .fades_from_the_edge = true});
      });
  // Near frame 1's white, a curve for the whole picture missed the water's level by several greys,
  // and the lent waves stood out as a paler patch: the curves are fitted about what is lent, and
  // kept near the whole picture's.
  const bool lends = cv::countNonZero(from_first) > 0;
  const bool lends_edge = !edge_from_first.empty() && cv::countNonZero(edge_from_first) > 0;
  if (!lends && !lends_edge) return;
  const ToneCurves whole = frame_0_to_1.empty() ? frame_0_to_frame_1s_tones(burst) : frame_0_to_1;
  if (lends) {
    constexpr int kAround = 16;  // binned pixels about what is lent
    const cv::Rect around = grown_within(cv::boundingRect(from_first), kAround, from_first.size());
    frame_1_takes(burst,
                  retoned(burst.frames[0], frame_0_to_frame_1s_tones_about(burst, around, whole)),
                  from_first);
  }
  // The edges run about the whole picture, and take the whole picture's curves.
  if (lends_edge) frame_1_takes(burst, retoned(burst.frames[0], whole), edge_from_first);
}

// The regions of a CV_8UC1 mask, each filled out to its convex hull.
cv::Mat within_hulls(const cv::Mat& mask) {
  std::vector<std::vector<cv::Point>> regions;
  cv::findContours(mask.clone(), regions, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
  cv::Mat hulls = cv::Mat::zeros(mask.size(), CV_8UC1);
  for (const std::vector<cv::Point>& region : regions) {
    std::vector<cv::Point> hull;
    cv::convexHull(region, hull);
    cv::fillConvexPoly(hulls, hull, cv::Scalar(kMarked));
  }
  return hulls | mask;
}

// 255 where the darker frame other than `i` clips some channel and, brought to frame i's tones by
// `curves`, stands off frame i's own by more than a nudge in some channel, in their means over
// `window`; else 0. Binned.
cv::Mat clipped_and_off_the_frame(const Burst& burst, int i, const ToneCurves& curves, int window) {
  constexpr int kNudged = 8;  // grey levels, in a channel of the frame's
  const cv::Mat& lender = burst.binned[1 - i].bgr;
  const cv::Mat clipped = channel_max(lender) >= kClippedLevel;
  if (cv::countNonZero(clipped) == 0) return clipped;
  const cv::Mat retoned_bgr = apply_curve_3(lender, curves);
  return clipped & mark_pixels(
                       [](const cv::Vec3b& lent_tone, const cv::Vec3b& own) {
                         for (int c = 0; c < 3; ++c) {
                           if (std::abs(lent_tone[c] - own[c]) > kNudged) return true;
                         }
                         return false;
                       },
                       SquareMeans(retoned_bgr).over(window),
                       SquareMeans(burst.binned[i].bgr).over(window));
}

// Where each darker frame takes the other's pixels, binned: within its filled place, of `places`,
// where the reference clips (`clips`), clear of what moved in the other frame and of the hulls of
// the other's filled place, and where the other frame, matched to the reference (`matched`), agrees
// with it in the mean. Where the other frame clips some channel itself, it shows the place only as
// white too, and `curves`, which carry it to each frame's tones, give at its clip the mean of all
// that the frame shows where it clips: a brighter frame's white sky beside a lake came out as a
// pale blue patch in the darker frame's grey sky. There it only nudges the frame, and lends
// nothing where it stands off the frame's own in the mean.
std::array<cv::Mat, kReference> places_to_lend(const Burst& burst,
                                               const std::array<cv::Mat, kReference>& masks,
                                               const SquareMeans& reference_means,
                                               const MatchedMeans& matched, const cv::Mat& clips,
                                               const std::array<cv::Mat, kReference>& places,
                                               const std::array<ToneCurves, kReference>& curves) {
  constexpr int kWindow = 5;     // binned pixels, the side of the square of the means
  constexpr int kAgreeing = 16;  // grey levels, in a channel that the reference shows
  std::array<cv::Mat, kReference> lent;
  for (int i = 0; i < kReference; ++i) {
    if (places[i].empty()) continue;
    const int other = 1 - i;
    cv::Mat unseen = moved_in(masks[other]);
    if (!places[other].empty()) unseen |= within_hulls(places[other]);
    unseen |= clipped_and_off_the_frame(burst, i, curves[i], kWindow);
    dilate_square(unseen, kClearOfTheLender);
    lent[i] = places[i] & clips & ~unseen;
    if (cv::countNonZero(lent[i]) == 0) continue;
    lent[i] &= mark_pixels(
        [](const cv::Vec3b& own, const cv::Vec3b& seen) {
          for (int c = 0; c < 3; ++c) {
            if (seen[c] < kClippedLevel && std::abs(own[c] - seen[c]) > kAgreeing) return false;
          }
          return true;
        },
        matched[other]->over(kWindow), reference_means.over(kWindow));
    open_square(lent[i], kWindow);
  }
  return lent;
}

// Where a darker frame's thing hid what lay behind it, the alignment filled the place from the
// reference, darkened to the frame's tones; but where the reference clips, it shows that place only
// as white, and the fill is a flat tone in the thing's shape, where the frame showed a sail's
// rigging or a fender's yellow. The other darker frame, whose own thing stood elsewhere, saw that
// place, and lends it, brought to the frame's tones by the curves that carry the one frame to the
// other over the whole picture. Only where the reference clips, only within the place that the
// alignment filled, and only from the other frame's own still pixels: clear of what moved in it
// and of its own filled place, each region of which is taken out to its hull, since where its
// thing looked like what it hid the alignment trimmed that place's outline and left the thing in
// its notches; and only where the other frame, matched to the reference, agrees with it in the
// mean in every channel that the reference shows. Where both frames' things hid the place, the
// fill stays. `masks` are frames 0 and 1's moved masks; `reference_means`, the binned reference's;
// `matched`, the two frames matched to the reference, as the masks took them; `clips`, where the
// reference clips some channel; `places`, the frames' filled places, binned or empty; `curves`,
// those that carry the other frame to each frame's tones (curves_from_the_other_darker_frame()).
void lend_what_the_other_darker_frame_saw(const Burst& burst,
                                          const std::array<cv::Mat, kReference>& masks,
                                          const SquareMeans& reference_means,
                                          const MatchedMeans& matched, const cv::Mat& clips,
                                          const std::array<cv::Mat, kReference>& places,
                                          const std::array<ToneCurves, kReference>& curves) {
  if (places[0].empty() && places[1].empty()) return;
  const std::array<cv::Mat, kReference> lent =
      places_to_lend(burst, masks, reference_means, matched, clips, places, curves);
  // Each frame lends only its own pixels, which the other's lending leaves as they were: a frame
  // changes only within its filled place, and the other takes nothing within kClearOfTheLender of
  // that place's hulls.
  for (int i = 0; i < kReference; ++i) {
    const int lent_pixels = lent[i].empty() ? 0 : cv::countNonZero(lent[i]);
    if (lent_pixels == 0) continue;
    const int other = 1 - i;
    cv::Mat weight = lent[i].clone();
    box_mean(weight, kSoftened);
    weight.setTo(0, ~places[i]);
    weight.convertTo(weight, CV_8U, static_cast<double>(kFullWeight) / kMarked);
    HDR_LOGD("frame %d lent from frame %d: %d binned pixels", i, other, lent_pixels);
    blend_matching_grain(burst.frames[i], retoned(burst.frames[other], curves[i]), weight);
  }
}

// Where the reference clips a primary, the repaint of frame 1 from it takes that primary's level
// from what frame 1's still pixels nearby show at the clip, and beside the place that the
// alignment filled, those are the fill's and whatever the alignment left of the frame's own thing:
// a yellow sail hidden by both darker frames' things came out some twenty levels too bright in red
// and green in frame 1, where frame 0's repaint, from its own still sail, matched it. So beside
// frame 1's filled place (`beside`, binned), where frame 1 moved and the reference clips (`clips`,
// binned), frame 1 takes frame 0, as it now stands, brought to its tones by the curves that carry
// the one frame to the other over the whole picture (`frame_0_to_1`); but only where the repaint
// stands off that in the mean in a primary that the reference clips, where the repaint had nothing
// of its own to go by: in the others, and wherever the two agree, the repaint is as good, and frame
// 0's grain, brightened, is coarser, and its darkest primary the least exact.
void frame_1_from_frame_0_where_the_reference_clips(const Burst& burst,
                                                    const std::array<cv::Mat, kReference>& masks,
                                                    const cv::Mat& clips, const cv::Mat& beside,
                                                    const ToneCurves& frame_0_to_1) {
  constexpr int kWindow = 5;  // binned pixels, the side of the square of the means
  constexpr int kOff = 8;     // grey levels in a primary that the reference clips
  if (beside.empty()) return;
  cv::Mat weight = moved_in(masks[1]) & clips & beside;
  if (cv::countNonZero(weight) == 0) return;
  const GpuFrame brightened = retoned(burst.frames[0], frame_0_to_1);
  const SquareMeans repainted(binned_by_4(burst.frames[1]).bgr);
  const SquareMeans lent(binned_by_4(brightened).bgr);
  weight &= mark_pixels(
      [](const cv::Vec3b& own, const cv::Vec3b& seen_in_0, const cv::Vec3b& seen) {
        for (int c = 0; c < 3; ++c) {
          if (seen[c] >= kClippedLevel && std::abs(own[c] - seen_in_0[c]) > kOff) return true;
        }
        return false;
      },
      repainted.over(kWindow), lent.over(kWindow), burst.binned[kReference].bgr);
  if (cv::countNonZero(weight) > 0) frame_1_takes(burst, brightened, weight);
}

// The curves that carry the other darker frame to each darker frame's tones over the whole picture,
// binned, for each frame that has a filled place in `places`; empty for the others. They are fitted
// once: the fill changes only the full-size frames, and leaves the binned copies as they were.
std::array<ToneCurves, kReference> curves_from_the_other_darker_frame(
    const Burst& burst, const std::array<cv::Mat, kReference>& places) {
  std::array<ToneCurves, kReference> curves;
  for (int i = 0; i < kReference; ++i) {
    if (places[i].empty()) continue;
    const int other = 1 - i;
    curves[i] = fit_curves(burst.binned[i].bgr, burst.binned[other].bgr,
                           other < i ? ToneShift::kBrighten : ToneShift::kDarken);
  }
  return curves;
}

// Each darker frame's place that the alignment filled where a thing hid it, binned: the pixels that
// it covers by half or more; or empty.
std::array<cv::Mat, kReference> binned_filled_places(const Burst& burst) {
  const cv::Size size = burst.binned[kReference].bgr.size();
  std::array<cv::Mat, kReference> places;
  for (int i = 0; i < kReference; ++i) {
    const cv::Mat filled = burst.filled(i);
    if (!filled.empty()) places[i] = mostly_covered(filled, size);
  }
  return places;
}

}  // namespace

void fill_from_reference_2(const Burst& burst, CurveFix curve_fix) {
  QO_ASSERT(burst.count() > kReference);
  HDR_LOGD("Begin deghost in\n");
  const cv::Mat& ref_bgr = burst.binned[kReference].bgr;
  const cv::Mat weight = dark_region_weight(ref_bgr);
  // The fill leaves the reference's binned copy as it was: the masks and the repaints from the
  // reference read its means alike.
  const SquareMeans reference_means(ref_bgr);
  const cv::Mat clips = channel_max(ref_bgr) >= kClippedLevel;
  const std::array<cv::Mat, kReference> places = binned_filled_places(burst);
  // The masks read the binned copies from before the fill, and are found while the fill is made;
  // the two darker frames are filled side by side.
  std::array<cv::Mat, kReference> masks;
  MatchedMeans matched;
  {
    TaskGroup judging;
    judging.run([&] { masks = moved_masks(burst, reference_means, clips, places, matched); });
    run_side_by_side(kReference, [&](int i) {
      ToneCurves curves;
      get_curve_3_front(burst.binned[i].bgr, ref_bgr, curves, false);
      if (curve_fix == CurveFix::kFlattenHighlights) fix_dark_curve_3(curves, kDarkCurveFixLevel);
      blend_into(burst.frames[i], retoned(burst.frames[kReference], curves), weight);
    });
    judging.wait(true);
  }
  distrust_what_the_flow_dragged(burst, clips, masks);
  const cv::Mat beside = beside_the_place(places[1]);
  distrust_frame_1_above_frame_0_in_a_clipped_primary(burst, beside, masks);
  const std::array<ToneCurves, kReference> curves =
      curves_from_the_other_darker_frame(burst, places);
  lend_what_the_other_darker_frame_saw(burst, masks, reference_means, matched, clips, places,
                                       curves);
  repaint_moved_darker_frames(burst, masks, reference_means, curves[1]);
  // `beside` is empty where frame 1 has no filled place, and so no curves.
  frame_1_from_frame_0_where_the_reference_clips(burst, masks, clips, beside, curves[1]);
  HDR_LOGD("Begin deghost out\n");
}

}  // namespace qohdr
