#include "align/zoom/hidden_fill.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#include <vector>

#include "align/zoom/alike_cells.h"
#include "align/zoom/hue_lost.h"
#include "align/zoom/image_steps.h"
#include "align/zoom/white_fill.h"
#include "deghost/tone_curves.h"
#include "image/color_curves.h"
#include "image/components.h"
#include "image/frame_scale.h"
#include "image/levels.h"
#include "image/resized.h"
#include "neon/color.h"
#include "neon/nv12.h"
#include "neon/rows.h"
#include "support/check.h"

namespace qohdr::zoom {
namespace {

constexpr float kColoured = 0.5f;  // of the reference's hue kept, where it shows a coloured thing

// For each level of the target, the darkest level of a frame darker than it that `curve` brightens
// to that level or above: a CV_8UC1 table of kLevels.
cv::Mat darkening_curve(const cv::Mat& curve) {
  QO_ASSERT(curve.type() == CV_8UC1 && curve.total() == kLevels);
  cv::Mat table(1, kLevels, CV_8UC1);
  const uint8_t* up = curve.ptr();
  for (int v = 0, d = 0; v < kLevels; ++v) {
    while (d < kLevels - 1 && up[d] < v) ++d;
    table.ptr()[v] = static_cast<uint8_t>(d);
  }
  return table;
}

// How many of the pixels at each level of one CV_8UC1 plane stand at each level of another, of the
// same size: their joint histogram.
class LevelPairs {
 public:
  void add(int level, int other) {
    ++counts_[level * kLevels + other];
    ++at_level_[level];
  }
  // The pixels at `level`.
  int at_level(int level) const { return at_level_[level]; }
  // Pixels at a level that give it a median of its own.
  static constexpr int kFewest = 16;
  // The levels that kFewest pixels or more stand at, rising.
  std::vector<int> held() const;
  // Which of the two middle levels of an even count of pixels is their median.
  enum class Middle { kLower, kUpper };
  // The median of the other plane's levels over the pixels at `level`, which hold one or more.
  int median(int level, Middle middle) const;

 private:
  std::vector<int> counts_ = std::vector<int>(kLevels * kLevels, 0);  // [level][other's level]
  std::vector<int> at_level_ = std::vector<int>(kLevels, 0);
};

std::vector<int> LevelPairs::held() const {
  std::vector<int> levels;
  for (int v = 0; v < kLevels; ++v) {
    if (at_level_[v] >= kFewest) levels.push_back(v);
  }
  return levels;
}

int LevelPairs::median(int level, Middle middle) const {
  // The first of the other's levels at which the pixels up to it reach half of them: the lower
  // middle; or pass half: the upper.
  const int count = at_level_[level] + (middle == Middle::kUpper ? 1 : 0);
  const int* row = &counts_[level * kLevels];
  int median = 0, seen = row[0];
  while (2 * seen < count) seen += row[++median];
  return median;
}

// `values` at the levels between two of `held`, rising, taken from theirs in proportion.
void filled_in_between(const std::vector<int>& held, std::vector<float>& values) {
  for (size_t k = 1; k < held.size(); ++k) {
    const int low = held[k - 1], high = held[k];
    for (int v = low + 1; v < high; ++v) {
      values[v] = values[low] + (values[high] - values[low]) * static_cast<float>(v - low) /
                                    static_cast<float>(high - low);
    }
  }
}

// The curve (CV_8UC1, 1 x 256) through `values`, one a level, rounded, that never falls.
cv::Mat never_falling(const std::vector<float>& values) {
  cv::Mat curve(1, kLevels, CV_8UC1);
  for (int v = 0, level = 0; v < kLevels; ++v) {
    level = std::max(level, cv::saturate_cast<int>(std::lround(values[v])));
    curve.ptr()[v] = cv::saturate_cast<uint8_t>(level);
  }
  return curve;
}

// `table`, a darkening curve fitted over the whole frame, refined by what the frame shows of the
// reference's levels at the pixels of `still` around the place, where it shows what the reference
// shows. Near white the reference keeps few levels for many of the frame's, and which of them a
// level stands for differs from place to place: a sky that a rock's edge dims a few levels below
// the reference's clipping stands in the frame some fifty levels brighter than the curve, fitted
// mostly on other bright things, takes that level to, and its fill came out in grey dots along the
// skyline. So each level that enough still pixels hold moves to the median that the frame shows
// there, by kMostRefinement levels at most; a level between two such takes their refinements in
// proportion, one beyond them the nearest. The curve keeps rising. From the levels at which the
// reference may clip a primary on, where the refined levels fall, each run of levels that falls
// takes the mean of their tones, weighted by the still pixels that hold them: a yellow whose red
// and green the reference clips stands a few levels below the reference's white, and the frame
// shows it far brighter than the white; held at the yellow's tone, the clipped white of a letter
// beside it, which the frame shows some fifteen levels darker, was filled that much too bright.
// Below them a level's tones are one thing's, and a level that falls rises to the one below it.
cv::Mat darkening_as_the_frame_shows(const cv::Mat& table, const cv::Mat& frame_y,
                                     const cv::Mat& reference, const cv::Mat& still) {
  constexpr float kMostRefinement = 32;  // levels
  LevelPairs pairs;                      // the reference's levels and the frame's
  for (int y = 0; y < reference.rows; ++y) {
    const uint8_t* seen = reference.ptr<uint8_t>(y);
    const uint8_t* own = frame_y.ptr<uint8_t>(y);
    const uint8_t* shown = still.ptr<uint8_t>(y);
    for (int x = 0; x < reference.cols; ++x) {
      if (shown[x]) pairs.add(seen[x], own[x]);
    }
  }
  const uint8_t* fitted = table.ptr();
  std::vector<float> refinement(kLevels, 0);
  const std::vector<int> refined = pairs.held();
  if (refined.empty()) return table;
  for (const int v : refined) {
    const int median = pairs.median(v, LevelPairs::Middle::kUpper);
    refinement[v] = std::clamp<float>(median - fitted[v], -kMostRefinement, kMostRefinement);
  }
  for (int v = 0; v < refined.front(); ++v) refinement[v] = refinement[refined.front()];
  filled_in_between(refined, refinement);
  for (int v = refined.back() + 1; v < kLevels; ++v) refinement[v] = refinement[refined.back()];
  std::vector<float> tones(kLevels);
  for (int v = 0; v < kLevels; ++v) tones[v] = fitted[v] + refinement[v];
  // The runs near white, rising, as sums of their weighted tones and weights, and the levels they
  // span.
  struct Run {
    double tones, weight;
    int levels;
    double tone() const { return tones / weight; }
  };
  std::vector<Run> runs;
  for (int v = kNearlyClipped; v < kLevels; ++v) {
    const double weight = std::max(pairs.at_level(v), 1);
    runs.push_back({tones[v] * weight, weight, 1});
    while (runs.size() > 1 && runs[runs.size() - 2].tone() > runs.back().tone()) {
      const Run last = runs.back();
      runs.pop_back();
      runs.back() = {runs.back().tones + last.tones, runs.back().weight + last.weight,
                     runs.back().levels + last.levels};
    }
  }
  for (int v = kNearlyClipped; const Run& run : runs) {
    for (int k = 0; k < run.levels; ++k) tones[v++] = static_cast<float>(run.tone());
  }
  return never_falling(tones);
}

// The pixels of `bgr` (CV_8UC3) at `points`, in a column.
cv::Mat at_pixels(const cv::Mat& bgr, const std::vector<cv::Point>& points) {
  cv::Mat column(static_cast<int>(points.size()), 1, CV_8UC3);
  for (size_t i = 0; i < points.size(); ++i) {
    column.at<cv::Vec3b>(static_cast<int>(i)) = bgr.at<cv::Vec3b>(points[i]);
  }
  return column;
}

// The reference's levels (CV_8UC1) as the darkening table reads them: near white, the median of
// the 3 x 3 pixels about each, where it lies within a dip of the noise of the pixel's own level.
// There the reference keeps few levels for many of the frame's, and two things that the frame
// shows a hundred levels apart may stand a level or two apart in the reference, its levels between
// them mixed of both, so that the table, true to what most pixels of each level show, falls off a
// cliff there: a dip of the reference's noise by a level or two took single pixels of a nearly
// white sky to the tone of a grey aircraft beside it, dark specks over the place. A pixel's level
// there is its neighbours'. A median farther off is another thing's, as at a corner of a white's
// fine grain, and the pixel keeps its own; below near white, where the table rises gently, the
// levels stay the reference's own too.
cv::Mat levels_as_the_table_reads_them(const cv::Mat& reference) {
  constexpr int kWindow = 3;    // pixels across
  constexpr int kNoiseDip = 5;  // levels: a sky at the clip dips to 250
  cv::Mat settled, moved;
  cv::medianBlur(reference, settled, kWindow);
  cv::absdiff(settled, reference, moved);
  cv::Mat levels = reference.clone();
  settled.copyTo(levels, (reference >= kNearlyClipped) & (moved <= kNoiseDip));
  return levels;
}

// The curves that darken `reference_bgr` (CV_8UC3) to the tones of `frame_bgr`, aligned to it,
// primary by primary, fitted on the pixels of `still` alone, where the frame shows what the
// reference shows. A darker exposure darkens each primary by its own curve, so one curve of the
// luma darkens a coloured pixel as it would a grey of its luma, and misses it by as much as the
// curve bends between its primaries' levels, or more where the reference clips one of them: a few
// levels, bright and dark parts of the place missed on opposite sides.
ToneCurves darkening_by_primary(const cv::Mat& frame_bgr, const cv::Mat& reference_bgr,
                                const cv::Mat& still) {
  std::vector<cv::Point> shown;
  cv::findNonZero(still, shown);
  return darkening_curves(at_pixels(frame_bgr, shown), at_pixels(reference_bgr, shown));
}

// The curve (CV_8UC1, 1 x 256) that carries the levels of `darker` to the medians that `brighter`
// shows at their pixels, both CV_8UC1 columns of one length, never falling. A level that too few
// pixels hold takes the medians of the nearest levels that enough hold, in proportion, and a level
// beyond them the brightest's ratio of median to level, as an exposure scales its levels. A fit of
// the histograms bends where few pixels lie, and the red of a cap brought from the darkest frame
// stood five levels redder than the frame shows it.
cv::Mat curve_through_medians(const cv::Mat& brighter, const cv::Mat& darker) {
  LevelPairs pairs;  // the darker levels and the brighter
  for (int i = 0; i < darker.rows; ++i) pairs.add(darker.at<uint8_t>(i), brighter.at<uint8_t>(i));
  const std::vector<int> held = pairs.held();
  if (held.empty()) {
    cv::Mat curve(1, kLevels, CV_8UC1);
    for (int v = 0; v < kLevels; ++v) curve.ptr()[v] = static_cast<uint8_t>(v);
    return curve;
  }
  std::vector<float> medians(kLevels, 0);
  for (const int v : held)
    medians[v] = static_cast<float>(pairs.median(v, LevelPairs::Middle::kLower));
  for (int v = 0; v < held.front(); ++v) {
    medians[v] = medians[held.front()] * static_cast<float>(v) / std::max(held.front(), 1);
  }
  filled_in_between(held, medians);
  const int top = held.back();
  for (int v = top + 1; v < kLevels; ++v) {
    medians[v] = medians[top] * static_cast<float>(v) / std::max(top, 1);
  }
  return never_falling(medians);
}

// `other_bgr` brought to the tones of `frame_bgr`, both CV_8UC3 over the area, primary by primary,
// by a fit of their histograms: a thing in one of them alone moves them little, where a curve
// through the medians at its pixels takes the other frame's thing on a flat wall to the wall.
cv::Mat matched_to_the_frame(const cv::Mat& frame_bgr, const cv::Mat& other_bgr) {
  return apply_curve_3(other_bgr,
                       fit_curves(frame_bgr, other_bgr, ToneShift::kBrighten, kDarkeningClip));
}

// `other_bgr`, the other darker frame over the area in the frame's camera (CV_8UC3), brought to
// the tones of `frame_bgr` primary by primary, by curves through what both show at the pixels of
// `still`, where both show what the reference shows. The two darker frames clip little of what
// the reference clips, so each primary of the one carries to the other's by one curve, whatever
// the surface.
cv::Mat toned_as_the_frame(const cv::Mat& frame_bgr, const cv::Mat& other_bgr,
                           const cv::Mat& still) {
  std::vector<cv::Point> shown;
  cv::findNonZero(still, shown);
  std::vector<cv::Mat> brighter, darker;
  cv::split(at_pixels(frame_bgr, shown), brighter);
  cv::split(at_pixels(other_bgr, shown), darker);
  ToneCurves curves(3);
  for (int c = 0; c < 3; ++c) curves[c] = curve_through_medians(brighter[c], darker[c]);
  return apply_curve_3(other_bgr, curves);
}

// The largest difference (CV_8UC1) of `toned` from `darkened`, both CV_8UC3, over the primaries
// that `reference_bgr` holds below the clip: a primary that the reference clips is darkened to one
// level, whatever the frame shows of it. Where the reference keeps a hue, a primary a few levels
// short of the clip within `across` pixels of where it clips that primary, as along the rims of a
// red cloth's clipped folds, is darkened by a curve fitted on other tones: the frame may show it
// anywhere up to the level at which `darkening`, the curves that darken the reference, sees the
// clipped ones, and it counts only as far as `toned` stands outside those two. Counted whole, such
// rims stood some sixty levels below what the other darker frame showed within the cloth's clipped
// red, they counted as its own thing, and the fill kept the cells' paler gains there, in rings. A
// thing of the other frame's own, as a red cap, stands brighter than anything the reference clips;
// a cream wall held short of the clip, with nothing clipped near, came out some eight levels dark
// when its count was so eased. Near white all three stand so near the clip, and the curves are
// fitted on that white. Where it holds none, the difference of their means.
cv::Mat held_difference(const cv::Mat& toned, const cv::Mat& darkened, const cv::Mat& reference_bgr,
                        const ToneCurves& darkening, int across) {
  std::vector<cv::Mat> seen_primaries;
  cv::split(reference_bgr, seen_primaries);
  std::array<cv::Mat, 3> by_the_clip;  // where the reference clips each primary, widened
  std::array<int, 3> clipped_at{};     // the frame's level of each primary that the reference clips
  for (int c = 0; c < 3; ++c) {
    by_the_clip[c] = widened_by_ellipse(seen_primaries[c] >= kDarkeningClip, across);
    clipped_at[c] = darkening[c].at<uint8_t>(kLevels - 1);
  }
  cv::Mat difference(toned.size(), CV_8UC1);
  for (int y = 0; y < toned.rows; ++y) {
    const cv::Vec3b* own = toned.ptr<cv::Vec3b>(y);
    const cv::Vec3b* fill = darkened.ptr<cv::Vec3b>(y);
    const cv::Vec3b* seen = reference_bgr.ptr<cv::Vec3b>(y);
    uint8_t* out = difference.ptr<uint8_t>(y);
    const std::array<const uint8_t*, 3> rim = {by_the_clip[0].ptr(y), by_the_clip[1].ptr(y),
                                               by_the_clip[2].ptr(y)};
    for (int x = 0; x < toned.cols; ++x) {
      int largest = -1, sum = 0;
      const uint8_t least = std::min({seen[x][0], seen[x][1], seen[x][2]});
      // Above the share that makes it a coloured thing to the fill (Place::coloured), not at it:
      // a least primary halfway from where the hue fades to where it is lost keeps just
      // kColoured, and its rims count whole here.
      const bool keeps_a_hue = 1 - hue_lost(least) > kColoured;
      for (int c = 0; c < 3; ++c) {
        const int apart = own[x][c] - fill[x][c];
        sum += apart;
        if (seen[x][c] >= kDarkeningClip) continue;
        const bool nears_the_clip = keeps_a_hue && seen[x][c] >= kNearlyClipped && rim[c][x];
        const int off =
            nears_the_clip ? std::max({-apart, own[x][c] - clipped_at[c], 0}) : std::abs(apart);
        largest = std::max(largest, off);
      }
      out[x] = static_cast<uint8_t>(largest < 0 ? std::abs(sum) / 3 : largest);
    }
  }
  return difference;
}

// `fill` (CV_8UC2) moved towards `seen` (CV_8UC2), by `share` (CV_32FC1), all of one size, by their
// difference as a mean over a window of `across` pixels, weighted by the share: a darker frame's
// grain, brightened, stood in specks over a green leaf that the fill had drawn smooth.
cv::Mat moved_towards(const cv::Mat& fill, const cv::Mat& seen, const cv::Mat& share, int across) {
  constexpr float kWeightEpsilon = 1e-3f;  // where no pixel around has a share
  cv::Mat own, others;
  fill.convertTo(own, CV_32F);
  seen.convertTo(others, CV_32F);
  cv::Mat shares, weights;
  cv::merge(std::vector<cv::Mat>(2, share), shares);
  cv::Mat difference = (others - own).mul(shares);
  cv::blur(difference, difference, {across, across});
  cv::blur(shares, weights, {across, across});
  cv::Mat moved;
  cv::Mat(own + shares.mul(difference / (weights + cv::Scalar::all(kWeightEpsilon))))
      .convertTo(moved, CV_8UC2);
  return moved;
}

// The means of `bgr`'s 2x2 blocks (CV_8UC3, half the size).
cv::Mat block_means(const cv::Mat& bgr) { return resized(bgr, bgr.size() / 2, cv::INTER_AREA); }

// The chroma (CV_8UC2, half the size) of `bgr`, of even size: each 2x2 block's of its mean.
cv::Mat chroma_of(const cv::Mat& bgr) {
  const cv::Mat blocks = resized(block_means(bgr), bgr.size(), cv::INTER_NEAREST);
  return nv12_chroma(bgr2yuv_neon(blocks)).clone();
}

// Where `bgr` (CV_8UC3) clips a primary, at the level from which the darkening takes it as clipped:
// a CV_8UC1 mask.
cv::Mat clips_a_primary(const cv::Mat& bgr) {
  std::vector<cv::Mat> primaries;
  cv::split(bgr, primaries);
  return cv::max(primaries[0], cv::max(primaries[1], primaries[2])) >= kDarkeningClip;
}

// Where a primary of `bgr` is clipped, in a mask of its 2x2 blocks.
cv::Mat clipped_blocks(const cv::Mat& bgr) { return clips_a_primary(block_means(bgr)); }

// Where `bgr` holds a primary below the clip, in a mask of its 2x2 blocks.
cv::Mat held_blocks(const cv::Mat& bgr) {
  std::vector<cv::Mat> primaries;
  cv::split(block_means(bgr), primaries);
  return cv::min(primaries[0], cv::min(primaries[1], primaries[2])) < kDarkeningClip;
}

// A darker frame's tones are the reference's, each primary darkened by its curve, and the frame
// drifts from them from place to place: near the reference's white the curves cannot tell how
// bright the frame is, and where the reference clips one primary before the others its chroma has
// lost a hue that the frame still shows, and stands too strong on the darker luma. So the fill's
// luma is the reference's darkened primary by primary, plus, as far as the reference has lost its
// hue, the mean by which the frame is brighter around the place; elsewhere that mean is one of the
// place's other tones and colours, and would move this one's off. Near white, the curves of the
// primaries miss a bright, partly clipped reference, and the fill takes, as far as the reference
// has lost its hue, the reference darkened by the curve of the luma plus that mean throughout.
// Its chroma, where the reference keeps its hue and clips no primary, is that of the reference
// darkened primary by primary, as its luma is. Elsewhere it is the reference's, its local hue
// scaled about grey, each channel by the gain that takes the reference's to the frame's around
// the place: wholly where it weakens the hue, and where it strengthens it, as far as the reference
// is bright enough to have lost its hue. The offsets and gains are found for each cell of a grid,
// from the pixels where the frame shows what the reference shows (`still`), and drawn on into the
// place from the cells around it.
constexpr float kOffset = 128;  // grey, about which the chroma and the luma's differences are drawn

// The cells of that grid span as much of a larger frame, so that each holds as much of the ground
// around the place and the fill is drawn on across as many of them: cells of as many pixels at
// 4000 x 3000 as at 2048 x 1536 held a quarter as much, a few of them at the edge of the trees
// beside a bright band of water each gave the mean of a few leaves' rims, and drawn on across a
// place twice as many cells wide, they laid a flat pale wedge over the band that cut the hills'
// line above it.
struct Cells {
  explicit Cells(const FrameScale& scale)
      : side(scale.length(kSide)), fewest(scale.area(kFewest)) {}
  // The grid of cells over an area of `size` luma pixels.
  cv::Size over(cv::Size size) const {
    return {(size.width + side - 1) / side, (size.height + side - 1) / side};
  }
  static constexpr int kSide = 8;     // luma pixels at 2048 x 1536
  static constexpr int kFewest = 16;  // luma pixels at 2048 x 1536
  int side;                           // luma pixels along a side of a cell
  int fewest;                         // luma pixels of a cell that give it a value of its own
};

// What the reference shows over each cell of the grid, known or not.
Looks looks_of_cells(const cv::Mat& reference, const cv::Mat& reference_uv, const Cells& cells) {
  const cv::Size grid = cells.over(reference.size());
  // The luma's and each chroma channel's sum and sum of squares, and the pixels.
  cv::Mat_<cv::Vec<float, 7>> sums(grid, cv::Vec<float, 7>::all(0));
  for (int y = 0; y < reference.rows; ++y) {
    const uint8_t* seen = reference.ptr<uint8_t>(y);
    const cv::Vec2b* seen_uv = reference_uv.ptr<cv::Vec2b>(y / 2);
    cv::Vec<float, 7>* row = sums[y / cells.side];
    for (int x = 0; x < reference.cols; ++x) {
      const float l = seen[x] - kOffset;
      const float u = seen_uv[x / 2][0] - kOffset, v = seen_uv[x / 2][1] - kOffset;
      row[x / cells.side] += cv::Vec<float, 7>(l, u, v, l * l, u * u, v * v, 1);
    }
  }
  Looks looks{cv::Mat(grid, CV_32FC3), cv::Mat(grid, CV_32FC1)};
  for (int y = 0; y < grid.height; ++y) {
    for (int x = 0; x < grid.width; ++x) {
      const cv::Vec<float, 7>& c = sums(y, x);
      const cv::Vec3f mean = cv::Vec3f(c[0], c[1], c[2]) / c[6];
      cv::Vec3f spread;
      for (int k = 0; k < 3; ++k)
        spread[k] = std::sqrt(std::max(0.0f, c[3 + k] / c[6] - mean[k] * mean[k]));
      looks.means.at<cv::Vec3f>(y, x) = mean;
      looks.plain.at<float>(y, x) = alike_by(spread);
    }
  }
  return looks;
}

// Whether `unknown` marks every cell of its grid.
bool none_known(const cv::Mat& unknown) {
  return cv::countNonZero(unknown) == unknown.cols * unknown.rows;
}

constexpr int kReach = 3;  // cells around each drawn cell that it is drawn from

// What the reference shows of the cells that the nearest known cells draw on into those that
// `unknown` marks (CV_32FC3, about grey): `looks`' means, drawn on as the values are. Empty where
// no looks are given or no cell is known.
cv::Mat nearest_looks(const Looks& looks, const cv::Mat& unknown) {
  if (looks.means.empty() || none_known(unknown)) return cv::Mat();
  cv::Mat nearest;
  looks.means.convertTo(nearest, CV_8UC3, 1, kOffset);
  cv::inpaint(nearest, unknown, nearest, kReach, cv::INPAINT_TELEA);
  nearest.convertTo(nearest, CV_32FC3, 1, -kOffset);
  return nearest;
}

// The values of a grid's cells (CV_8UC1 or CV_8UC3), drawn on into those that `unknown` marks,
// from the known cells alike to them on `looks`, where given, with `nearest`, from
// `nearest_looks` (`taken_from_the_alike`), as floats `scale` times the value plus `offset`,
// stretched to `size`. Empty where no cell is known.
cv::Mat drawn_on(cv::Mat drawn, const cv::Mat& unknown, const Looks& looks, const cv::Mat& nearest,
                 cv::Size size, float scale, float offset) {
  if (none_known(unknown)) return cv::Mat();
  cv::inpaint(drawn, unknown, drawn, kReach, cv::INPAINT_TELEA);
  cv::Mat values;
  drawn.convertTo(values, CV_32F);
  if (!looks.means.empty()) {
    // The nearest known cells may lie on another surface than the one that the place hides: the
    // nearly grey cells of a clipped white thing, of gains near 1, bordered the place where it had
    // hidden a lawn, whose own cells lay a few cells further off, and the reference's full green
    // stood on the frame's darker luma in a jagged lighter patch.
    constexpr int kNear = kAlikeReach / Cells::kSide;  // cells around an unknown cell that lend
    taken_from_the_alike(values, unknown, looks, nearest, kNear);
  }
  values.convertTo(values, CV_32F, scale, offset);
  return resized(values, size, cv::INTER_LINEAR);
}

// `looks` with none of the cells where the reference is nearly clipped counted plain, so that the
// values drawn on into them keep what the nearest known cells gave (`taken_from_the_alike`).
Looks plain_only_below_white(const Looks& looks) {
  std::vector<cv::Mat> means;
  cv::split(looks.means, means);
  Looks below_white{looks.means, looks.plain.clone()};
  below_white.plain.setTo(0, means[0] >= kNearlyClipped - kOffset);
  return below_white;
}

// The luma, or a mask of the luma's size, of each 2x2 block's top-left pixel, at the chroma
// plane's `size`.
cv::Mat at_chroma(const cv::Mat& luma, cv::Size size) {
  return resized(luma, size, cv::INTER_NEAREST);
}

// `kept` (CV_8UC1 or CV_8UC2) where the reference keeps its hue, and `white` as far as it has lost
// it, by `lost`, of their size, from `hue_lost_at`.
cv::Mat mixed_as_the_hue_is_lost(const cv::Mat& kept, const cv::Mat& white, const cv::Mat& lost) {
  cv::Mat own, whites, share, mixed;
  kept.convertTo(own, CV_32F);
  white.convertTo(whites, CV_32F);
  cv::merge(std::vector<cv::Mat>(kept.channels(), lost), share);
  cv::Mat(own + share.mul(whites - own)).convertTo(mixed, kept.type());
  return mixed;
}

// Whether a pixel lends its cell's luma offset: the frame shows what the reference shows there
// (`shown`), and the reference (`seen`) stands below the clip, from which on the white fill takes
// over.
bool lends_an_offset(uint8_t shown, uint8_t seen) { return shown && seen < kClippedLevel; }

// The grid that the fill's luma offsets are drawn on over, the same whichever darkening of the
// reference they are taken from: a cell has an offset of its own where enough of its pixels lend
// one (lends_an_offset()).
struct LumaCells {
  LumaCells(const cv::Mat& reference, const cv::Mat& still, const Cells& cells, const Looks& looks);
  cv::Mat unknown;    // CV_8UC1 of the grid, 255 where a cell has no offset of its own
  Looks below_white;  // by which an unknown cell is drawn from the cells alike to it
  cv::Mat nearest;    // from nearest_looks()
};

LumaCells::LumaCells(const cv::Mat& reference, const cv::Mat& still, const Cells& cells,
                     const Looks& looks)
    : unknown(cells.over(still.size()), CV_8UC1, cv::Scalar(255)) {
  cv::Mat1i pixels(unknown.size(), 0);
  for (int y = 0; y < still.rows; ++y) {
    const uint8_t* seen = reference.ptr<uint8_t>(y);
    const uint8_t* shown = still.ptr<uint8_t>(y);
    int* row = pixels[y / cells.side];
    for (int x = 0; x < still.cols; ++x) {
      if (lends_an_offset(shown[x], seen[x])) ++row[x / cells.side];
    }
  }
  unknown.setTo(0, pixels >= cells.fewest);
  // Near the reference's white its curve takes many of the frame's levels to a few, and the offset
  // of a cell there is its own thing's tone as much as its surface's: drawn from the cells alike to
  // it, the offset took a pale bag's folds off the frame's, and the bag was filled flat. There the
  // place keeps the offset of the nearest cells.
  below_white = plain_only_below_white(looks);
  nearest = nearest_looks(looks, unknown);
}

// The fill's luma: `darkened`, the reference darkened (CV_8UC1), plus the mean by which `frame_y`
// is brighter around the place, drawn on over `known`: throughout, or, given how much of its hue
// the reference has lost at each pixel (`lost`, from `hue_lost_at`), as far as it has.
cv::Mat luma_toned_as_the_frame_around(const cv::Mat& frame_y, const cv::Mat& reference,
                                       const cv::Mat& still, const cv::Mat& darkened,
                                       const Cells& cells, const LumaCells& known,
                                       const cv::Mat& lost = cv::Mat()) {
  const cv::Size grid = known.unknown.size();
  // The luma's difference and pixels, over those that lend an offset.
  cv::Mat_<cv::Vec2f> sums(grid, cv::Vec2f::all(0));
  for (int y = 0; y < darkened.rows; ++y) {
    const uint8_t* own = frame_y.ptr<uint8_t>(y);
    const uint8_t* fill = darkened.ptr<uint8_t>(y);
    const uint8_t* seen = reference.ptr<uint8_t>(y);
    const uint8_t* shown = still.ptr<uint8_t>(y);
    cv::Vec2f* row = sums[y / cells.side];
    for (int x = 0; x < darkened.cols; ++x) {
      if (lends_an_offset(shown[x], seen[x])) {
        row[x / cells.side] += cv::Vec2f(own[x] - fill[x], 1);
      }
    }
  }
  cv::Mat drawn(grid, CV_8UC1);
  for (int y = 0; y < grid.height; ++y) {
    for (int x = 0; x < grid.width; ++x) {
      const cv::Vec2f& l = sums(y, x);
      const bool has_offset = !known.unknown.at<uint8_t>(y, x);
      drawn.at<uint8_t>(y, x) =
          cv::saturate_cast<uint8_t>(kOffset + (has_offset ? l[0] / l[1] : 0));
    }
  }
  const cv::Mat luma = drawn_on(drawn, known.unknown, known.below_white, known.nearest,
                                darkened.size(), 1, -kOffset);
  if (luma.empty()) return darkened;
  cv::Mat sum, result;
  darkened.convertTo(sum, CV_32F);
  const cv::Mat offset = lost.empty() ? luma : cv::Mat(luma.mul(lost));
  cv::Mat(sum + offset).convertTo(result, CV_8U);
  return result;
}

// `drawn` (CV_8UC3) with each cell that `unknown` marks given the value of the nearest known cell:
// the inpainting takes the cells along the grid's border as known, and a sky whose cells are
// unknown out to the border lent its unknown cells' grey there to the place.
cv::Mat seeded_from_the_nearest(const cv::Mat& drawn, const cv::Mat& unknown) {
  cv::Mat distance, labels;
  cv::distanceTransform(unknown, distance, labels, cv::DIST_L2, cv::DIST_MASK_5,
                        cv::DIST_LABEL_PIXEL);
  std::vector<cv::Vec3b> of_label(drawn.total() + 1);
  for (int y = 0; y < drawn.rows; ++y) {
    for (int x = 0; x < drawn.cols; ++x) {
      if (!unknown.at<uint8_t>(y, x)) of_label[labels.at<int>(y, x)] = drawn.at<cv::Vec3b>(y, x);
    }
  }
  cv::Mat seeded = drawn.clone();
  for (int y = 0; y < drawn.rows; ++y) {
    for (int x = 0; x < drawn.cols; ++x) {
      if (unknown.at<uint8_t>(y, x)) seeded.at<cv::Vec3b>(y, x) = of_label[labels.at<int>(y, x)];
    }
  }
  return seeded;
}

// The weight of a pixel whose reference keeps its hue in the frame's hue around the place, against
// 1 more where the reference has lost it.
constexpr float kLeastWeight = 1.0f / 64;

// The gains that take the reference's chroma to the frame's, and the frame's hue about grey, around
// the place, drawn on into it (CV_32FC3 of `reference_uv`'s size, the third channel unused), from
// the still pixels where the reference stands below `below`: see chroma_toned_as_the_frame_around.
// Empty where no cell is known. Below the reference's white, the cells of a sky or a wall that it
// clips stay unknown, and take the value of the nearest known cell before they are drawn on: the
// inpainting takes the cells along the grid's border as known, and such a sky's, out to the border,
// lent their grey to the place.
struct FramesHue {
  cv::Mat gains, hues;
};
FramesHue frames_hue_around(const cv::Mat& frame_uv, const cv::Mat& reference,
                            const cv::Mat& reference_uv, const cv::Mat& still, const Cells& cells,
                            const Looks& looks, int below = kLevels) {
  constexpr float kGrey = 4;       // squared levels about grey, per pixel, that pull a gain to 1
  constexpr float kMostGain = 4;   // of the chroma
  constexpr float kGainStep = 63;  // levels of a drawn gain per unit
  const cv::Size grid = cells.over(still.size());
  // Each channel's product of frame and reference about grey and the reference's square; the
  // pixels; each channel's weighted sum of the frame's chroma about grey, and the weights.
  cv::Mat_<cv::Vec<float, 8>> sums(grid, cv::Vec<float, 8>::all(0));
  for (int y = 0; y < still.rows; ++y) {
    const uint8_t* shown = still.ptr<uint8_t>(y);
    const uint8_t* seen = reference.ptr<uint8_t>(y);
    const cv::Vec2b* own_uv = frame_uv.ptr<cv::Vec2b>(y / 2);
    const cv::Vec2b* seen_uv = reference_uv.ptr<cv::Vec2b>(y / 2);
    cv::Vec<float, 8>* row = sums[y / cells.side];
    for (int x = 0; x < still.cols; ++x) {
      if (!shown[x] || seen[x] >= below) continue;
      const float u = own_uv[x / 2][0] - kOffset, v = own_uv[x / 2][1] - kOffset;
      const float ru = seen_uv[x / 2][0] - kOffset, rv = seen_uv[x / 2][1] - kOffset;
      const float w = hue_lost(seen[x]) + kLeastWeight;
      row[x / cells.side] +=
          cv::Vec<float, 8>(u * ru, ru * ru, v * rv, rv * rv, 1, w * u, w * v, w);
    }
  }
  // The gains, and the frame's hue.
  cv::Mat drawn_gains(grid, CV_8UC3, cv::Scalar::all(0)), drawn_hues(grid, CV_8UC3);
  cv::Mat unknown(grid, CV_8UC1);
  for (int y = 0; y < grid.height; ++y) {
    for (int x = 0; x < grid.width; ++x) {
      const cv::Vec<float, 8>& c = sums(y, x);
      const bool known = c[4] >= cells.fewest;
      unknown.at<uint8_t>(y, x) = known ? 0 : 255;
      for (int k = 0; k < 2; ++k) {
        const float pull = kGrey * c[4];
        const float gain = known ? (c[2 * k] + pull) / (c[2 * k + 1] + pull) : 1;
        drawn_gains.at<cv::Vec3b>(y, x)[k] =
            cv::saturate_cast<uint8_t>(kGainStep * std::clamp(gain, 0.0f, kMostGain));
        drawn_hues.at<cv::Vec3b>(y, x)[k] =
            cv::saturate_cast<uint8_t>(kOffset + (known ? c[5 + k] / c[7] : 0));
      }
      drawn_hues.at<cv::Vec3b>(y, x)[2] = static_cast<uint8_t>(kOffset);
    }
  }
  if (below < kLevels && !none_known(unknown)) {
    drawn_gains = seeded_from_the_nearest(drawn_gains, unknown);
    drawn_hues = seeded_from_the_nearest(drawn_hues, unknown);
  }
  // The gains and the hues are drawn on from the same cells.
  const cv::Mat nearest = nearest_looks(looks, unknown);
  FramesHue drawn;
  drawn.gains =
      drawn_on(drawn_gains, unknown, looks, nearest, reference_uv.size(), 1 / kGainStep, 0);
  if (!drawn.gains.empty())
    drawn.hues = drawn_on(drawn_hues, unknown, looks, nearest, reference_uv.size(), 1, -kOffset);
  return drawn;
}

// How far a hue drawn on into the place, `drawn` about grey, belongs to another surface than the
// one whose local hue the reference shows there, `local`, 0 to 1, given how far that local hue
// stands clear of grey. Where the reference has lost its hue towards its white, a darker frame
// shows the same surface's hue as strong as the reference's or stronger, on its side of grey; a
// weaker one is a neighbour's, as a nearly grey sky's beside a pale hill. A nearly grey local hue
// tells no side.
float another_surfaces_hue(const cv::Vec3f& drawn, const cv::Vec2f& local, float clear_of_grey) {
  // The share of the local hue, along it, by which a drawn hue that falls that far short of it is
  // wholly another surface's.
  constexpr float kPlainlyWeaker = 0.5f;
  const float along = drawn[0] * local[0] + drawn[1] * local[1];
  const float own = local[0] * local[0] + local[1] * local[1];
  if (own <= 0) return 0;
  return std::clamp(clear_of_grey * (1 - along / own) / kPlainlyWeaker, 0.0f, 1.0f);
}

// The reference's local hue (CV_32FC2, about grey) at each pixel of `reference_uv`: the mean of its
// chroma over `window` pixels across, each pixel weighted by how much of its hue the reference has
// lost there (`lost`), and by kLeastWeight more.
cv::Mat local_hue(const cv::Mat& reference_uv, const cv::Mat& lost, int window) {
  cv::Mat centred, weights, weighted, local;
  reference_uv.convertTo(centred, CV_32FC2, 1, -kOffset);
  const cv::Mat weight = lost + kLeastWeight;
  cv::merge(std::vector<cv::Mat>{weight, weight}, weights);
  cv::blur(centred.mul(weights), weighted, {window, window});
  cv::blur(weights, weights, {window, window});
  cv::divide(weighted, weights, local);
  return local;
}

// The fill's chroma (CV_8UC2, half the area's size): the reference's, its local hue scaled about
// grey by the gains that take the reference's chroma to `frame_uv` around the place; `lost` is how
// much of its hue the reference has lost at each chroma pixel, from `hue_lost_at`. A cell whose
// reference is nearly grey says little of a gain, and keeps near 1: grey stays grey.
//
// A darker frame shows a weaker hue than the reference wherever the reference keeps its own, so a
// gain that takes the hue towards grey is taken whole: the reference's hue on the frame's darker
// luma filled an orange door's hidden place in squares of brighter, stronger orange. A gain that
// strengthens the hue is taken as far as the reference has lost its hue. Where the reference is
// bright its chroma is a faint hue, its noise and the tints of a primary clipped before the others,
// and a gain of the cells around would lift them all into specks of saturated colour; so a gain
// scales the local hue alone, over about a cell, the grain about it kept as it is, and takes that
// hue towards the hue that the frame shows around the place, as far as it stands clear of grey,
// but no further, nor ever across grey. The local hues are means weighted by how much hue the
// reference has lost, so that a darker thing's own beside the place is not the hue that is scaled;
// a cell where it keeps its hue throughout gives the plain mean.
cv::Mat chroma_toned_as_the_frame_around(const cv::Mat& frame_uv, const cv::Mat& reference,
                                         const cv::Mat& reference_uv, const cv::Mat& still,
                                         const cv::Mat& lost, const Cells& cells,
                                         const Looks& looks) {
  constexpr float kFaint = 6;  // levels of a local hue from grey taken halfway to the frame's
  const int window = cells.side / 2 + 1;  // chroma pixels across a local hue
  const FramesHue around =
      frames_hue_around(frame_uv, reference, reference_uv, still, cells, looks);
  cv::Mat chroma_fill = reference_uv.clone();
  if (around.gains.empty()) return chroma_fill;
  cv::Mat gains = around.gains, hues = around.hues;
  const FramesHue beside_the_white =
      frames_hue_around(frame_uv, reference, reference_uv, still, cells, looks, kClippedLevel);
  const cv::Mat local = local_hue(reference_uv, lost, window);
  for (int y = 0; y < chroma_fill.rows; ++y) {
    cv::Vec2b* uv = chroma_fill.ptr<cv::Vec2b>(y);
    cv::Vec3f* gain = gains.ptr<cv::Vec3f>(y);
    cv::Vec3f* hue = hues.ptr<cv::Vec3f>(y);
    const cv::Vec2f* own = local.ptr<cv::Vec2f>(y);
    const float* l = lost.ptr<float>(y);
    for (int x = 0; x < chroma_fill.cols; ++x) {
      // How far the local hue stands clear of grey, 0 to 1.
      const float off_grey = own[x][0] * own[x][0] + own[x][1] * own[x][1];
      const float clear_of_grey = off_grey / (off_grey + kFaint * kFaint);
      // The nearest cells may be those of a white that the reference clips beside the place, and
      // their hue the frame's nearly grey sky: the reference's washed hue of a pale hill below it
      // stood in the place, a teal foot below a blue hill. Where the reference has lost its hue,
      // a hue weaker than its own is taken towards the one that the cells beside the white show,
      // as far as that one is as strong: along a pale thing's rim on a lawn, whose local hue mixes
      // the two, the lawn's hue drew the rim in grey specks.
      if (!beside_the_white.gains.empty()) {
        const cv::Vec3f& beside = beside_the_white.hues.at<cv::Vec3f>(y, x);
        const float taken = l[x] * another_surfaces_hue(hue[x], own[x], clear_of_grey) *
                            (1 - another_surfaces_hue(beside, own[x], 1));
        gain[x] += taken * (beside_the_white.gains.at<cv::Vec3f>(y, x) - gain[x]);
        hue[x] += taken * (beside - hue[x]);
      }
      for (int k = 0; k < 2; ++k) {
        const float mean = own[x][k];
        float g = gain[x][k];
        float share = 1;  // of the gain's change to the local hue that is taken
        if (g > 1) {
          // Where the frame's hue around is stronger, the gain that takes the local hue as far
          // from grey as the frame's, if on its side. The cells' gain is fitted mostly where the
          // reference kept its hue, and falls short where one primary clipped before the others;
          // but a nearly grey local hue is as likely a grey thing's beside a bright coloured one,
          // so the gain goes beyond the cells' only as far as the local hue stands clear of grey.
          const float reach = mean * hue[x][k] > 0 ? hue[x][k] / mean : 1.0f;
          const float of_cells = std::clamp(reach, 1.0f, g);
          g = of_cells + clear_of_grey * (std::max(reach, 1.0f) - of_cells);
          share = l[x];
        }
        uv[x][k] = cv::saturate_cast<uint8_t>(uv[x][k] + share * (g - 1) * mean);
      }
    }
  }
  return chroma_fill;
}

// Pixels across the mean over which a frame's hue is compared with the reference's, and the levels
// of the larger chroma channel's mean difference from which on it differs.
constexpr int kChromaWindow = 5;  // chroma pixels
constexpr int kHueChanged = 16;

// The tint by which a darker frame's chroma stands off the reference's where the reference is white
// and the frame shows what it shows there (`white_still`, luma pixels): the white has lost the pale
// tint that the frame still shows of a sky or a cream wall. It is the mean over each cell of the
// grid that holds enough such pixels, drawn on into the cells around. A sky's tint changes across
// it, so the tint is known only within `reach` cells of one that measured it.
struct Tint {
  cv::Mat uv;     // CV_32FC2, of `frame_uv`'s size, in levels; all zero if no cell measured it
  cv::Mat known;  // CV_8UC1, of `frame_uv`'s size: within `reach` of a cell that measured it
};
Tint tint_under_the_white(const cv::Mat& frame_uv, const cv::Mat& reference_uv,
                          const cv::Mat& white_still, float reach, const Cells& cells) {
  const cv::Size grid = cells.over(white_still.size());
  // Each channel's difference about the reference, and the pixels.
  cv::Mat_<cv::Vec3f> sums(grid, cv::Vec3f::all(0));
  for (int y = 0; y < white_still.rows; ++y) {
    const uint8_t* shown = white_still.ptr<uint8_t>(y);
    const cv::Vec2b* own = frame_uv.ptr<cv::Vec2b>(y / 2);
    const cv::Vec2b* seen = reference_uv.ptr<cv::Vec2b>(y / 2);
    cv::Vec3f* row = sums[y / cells.side];
    for (int x = 0; x < white_still.cols; ++x) {
      if (!shown[x]) continue;
      const cv::Vec2b& u = own[x / 2];
      const cv::Vec2b& r = seen[x / 2];
      row[x / cells.side] += cv::Vec3f(u[0] - r[0], u[1] - r[1], 1);
    }
  }
  cv::Mat drawn(grid, CV_8UC3, cv::Scalar::all(kOffset)), unknown(grid, CV_8UC1);
  for (int y = 0; y < grid.height; ++y) {
    for (int x = 0; x < grid.width; ++x) {
      const cv::Vec3f& c = sums(y, x);
      const bool known = c[2] >= cells.fewest;
      unknown.at<uint8_t>(y, x) = known ? 0 : 255;
      for (int k = 0; k < 2; ++k) {
        drawn.at<cv::Vec3b>(y, x)[k] =
            cv::saturate_cast<uint8_t>(kOffset + (known ? c[k] / c[2] : 0));
      }
    }
  }
  const cv::Mat tint = drawn_on(drawn, unknown, {}, {}, frame_uv.size(), 1, -kOffset);
  if (tint.empty()) {
    return {cv::Mat(frame_uv.size(), CV_32FC2, cv::Scalar::all(0)),
            cv::Mat(frame_uv.size(), CV_8UC1, cv::Scalar(0))};
  }
  cv::Mat planes[3], two, cells_away, known;
  cv::split(tint, planes);
  cv::merge(planes, 2, two);
  cv::distanceTransform(unknown, cells_away, cv::DIST_L2, cv::DIST_MASK_PRECISE);
  cv::resize(cells_away <= reach, known, frame_uv.size(), 0, 0, cv::INTER_NEAREST);
  return {two, known};
}

// The larger of the two channels' absolute values of CV_8UC2 or CV_32FC2 `uv`.
cv::Mat larger_channel(const cv::Mat& uv) {
  cv::Mat planes[2];
  cv::split(cv::abs(uv), planes);
  return cv::max(planes[0], planes[1]);
}

// Where the hue differs by `most`, a chroma difference of the chroma's size in levels of the larger
// channel: where its mean over kChromaWindow passes kHueChanged, in a CV_8UC1 mask of the luma's
// `size`, alike over each 2 x 2 block.
cv::Mat hue_changed_at(const cv::Mat& most, cv::Size size) {
  cv::Mat mean, wide;
  cv::blur(most, mean, {kChromaWindow, kChromaWindow});
  cv::resize(mean > kHueChanged, wide, size, 0, 0, cv::INTER_NEAREST);
  return wide;
}

// A darker frame and its reference over the area of the cut-out, in primaries (CV_8UC3).
struct InPrimaries {
  cv::Mat frame;
  cv::Mat reference;
};

// The fill's sizes, in pixels across at 2048 x 1536 where they scale with the frame.
constexpr int kEdge = 9;             // the ellipse of the thing's edge
constexpr int kSolid = 15;           // a square of the hidden place
constexpr int kNotch = 81;           // the widest notch closed
constexpr int kSpeck = 5;            // the widest speck of grain, whatever the frame's size
constexpr int kFewestStill = 4096;   // still pixels that fit the primaries' curves
constexpr int kClipShareWindow = 9;  // chroma pixels across the blocks whose clipped share is taken
constexpr int kGrainWindow = 5;      // chroma pixels across the mean of a lent hue
constexpr int kRing = 31;            // the ring around the hole on which the other frame must agree

// The cut-out's area of a darker frame whose thing hid a place there, as the steps of its fill read
// it: the frame and its target over the area, and what the cut-out found there.
struct Place {
  Place(const YuvPlanes& aligned, const Target& target, const Outline& found, cv::Rect area,
        cv::Point shift);
  const YuvPlanes& aligned;  // the frame warped after the camera, whole
  const Target& target;      // whole
  const Outline& found;      // what the cut-out found over the area
  cv::Rect area;
  cv::Point shift;        // the thing's motion, in luma pixels
  cv::Rect chroma;        // the area in the chroma plane
  YuvPlanes frame;        // views of the frame over the area, which the fill is written into
  cv::Mat reference;      // the target's luma over the area
  cv::Mat reference_uv;   // and its chroma
  InPrimaries primaries;  // both over the area
  FrameScale scale;       // of the frame
  Cells cells;            // of the fill's grid
  int edge;               // pixels across the ellipse of the thing's edge
  cv::Mat shows;          // where the frame shows at p what the reference shows at p - shift
  cv::Mat keeps_tones;    // where the reference keeps its tones, below the clip
  cv::Mat coloured;       // where the reference keeps its hue (kColoured), however near white
};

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
      coloured(hue_kept_at(primaries.reference) >= kColoured) {}

// At p of `area`, where the reference is white and the frame's hue differs at p + shift, where that
// part of the thing comes from, from the hue that it shows of what the reference shows there: a
// CV_8UC1 mask of the area's size. The curve may take a pale golden rim of the thing to the tone of
// the white cloth that the reference shows where the thing went, and the luma tells them apart
// nowhere; trimmed, the rim took the reference's clipped thing, darkened flat, and the cloth's
// white around it. Only where the reference is nearly clipped at p + shift does the hue speak:
// elsewhere the luma does, and the darker frame's hue is weaker than the reference's and missed by
// the curves on a saturated one. There, as far as the reference keeps its hue in its least primary,
// the frame's chroma, its primaries brightened to clip where the reference's do, is compared with
// the reference's, as the cut-out's outline compares them; as far as the reference has lost its
// hue, its white hides a tint that the frame shows of a sky, so the frame's own chroma is compared
// with the reference's plus that tint, as the frame shows it on the still white around. Where no
// still white lies near, the tint drawn on from afar may be another part of the sky's: it may
// explain a difference away, but never make one, so the frame's chroma must stand off the
// reference's both with it and without it. Drawn on past a thing's white onto a sky whose hue the
// frame shows as the reference does, it made a difference out of its own, and the outline kept a
// part of the sky there, which took a grey block of the reference's white. Where the reference
// shows its own tones at p, the outline rests on the luma there. The tint is measured on the fill's
// cells.
cv::Mat hue_comes_changed(const Place& place) {
  const cv::Mat& reference = place.reference;
  const cv::Mat& frame_uv = place.frame.uv;
  const cv::Mat& reference_uv = place.reference_uv;
  const Outline& found = place.found;
  cv::Mat own, seen, brightened;
  frame_uv.convertTo(own, CV_32FC2);
  reference_uv.convertTo(seen, CV_32FC2);
  brightened_chroma(place.primaries.frame, place.target.curve).convertTo(brightened, CV_32FC2);
  const cv::Mat white_still =
      ~(found.changed | found.mask | place.shows) & (reference >= kClippedLevel);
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
  const cv::Mat wide = hue_changed_at(differs, place.area.size()) & (reference >= kNearlyClipped);
  return at_offset(wide, cv::Rect({}, place.area.size()), place.shift) &
         (reference >= kClippedLevel);
}

// The regions of a CV_8UC1 mask that hold a square `side` pixels across whole, with all their
// pixels.
cv::Mat regions_holding_a_square(const cv::Mat& mask, int side) {
  cv::Mat opened;
  cv::morphologyEx(mask, opened, cv::MORPH_OPEN,
                   cv::getStructuringElement(cv::MORPH_RECT, {side, side}));
  return regions_touching(mask, opened);
}

// The level of a 1 x 256 CV_32F histogram below which `share` of its `total` pixels lie.
int level_below(const cv::Mat& histogram, double share, int total) {
  int level = 0;
  for (double below = histogram.at<float>(0); level < 255 && below < share * total;) {
    below += histogram.at<float>(++level);
  }
  return level;
}

// Where `other_bgr`, another frame in the tones of the frame that `darkening` darkens
// `reference_bgr` to (both CV_8UC3), shows a primary that the reference clips plainly darker than
// the frame shows the level just below the clip: the reference clips only what is about that
// bright or brighter, so the other frame shows its own thing there, or a place that moved. The
// frame shows a clipped surface up to some twenty levels below that level, where the curve is
// fitted on brighter ones. A CV_8UC1 mask.
cv::Mat darker_than_the_clip(const cv::Mat& other_bgr, const cv::Mat& reference_bgr,
                             const ToneCurves& darkening) {
  constexpr int kPlainlyDarker = 3 * kChangedMean / 2;  // levels of the frame
  std::vector<cv::Mat> others, seen;
  cv::split(other_bgr, others);
  cv::split(reference_bgr, seen);
  cv::Mat darker(other_bgr.size(), CV_8UC1, cv::Scalar(0));
  for (int c = 0; c < 3; ++c) {
    const int below_the_clip = darkening[c].at<uint8_t>(kDarkeningClip - 1);
    darker |= (seen[c] >= kDarkeningClip) & (others[c] < below_the_clip - kPlainlyDarker);
  }
  return darker;
}

// Where `other_bgr`, another frame in the frame's tones, stands more than a changed level off
// `darkened`, the reference darkened to them (both CV_8UC3), in a primary that `reference_bgr`
// holds below white, where its darkening tells the frame's level well: the other frame shows its
// own thing there, or a place that moved. A CV_8UC1 mask.
cv::Mat off_the_held_primaries(const cv::Mat& other_bgr, const cv::Mat& darkened,
                               const cv::Mat& reference_bgr) {
  std::vector<cv::Mat> others, fill, seen;
  cv::split(other_bgr, others);
  cv::split(darkened, fill);
  cv::split(reference_bgr, seen);
  cv::Mat off(other_bgr.size(), CV_8UC1, cv::Scalar(0));
  for (int c = 0; c < 3; ++c) {
    cv::Mat apart;
    cv::absdiff(others[c], fill[c], apart);
    off |= (seen[c] < kNearlyClipped) & (apart > kChangedMean);
  }
  return off;
}

// The regions of `place` (CV_8UC1) in which the frame shows its thing, over most of their pixels
// where the reference clips, in tones that it shows of few of the reference's `still` white across
// the area: brighter or darker than all but a tenth of it at either end. A CV_8UC1 mask of their
// pixels. Such a patch the fusion takes for highlights or shades that the white does not have. A
// part of the thing in tones that the frame shows of that white may be the white's own, and the
// fill from around, drawn from whatever lies beside, the worse guess: on a pale board beside an
// arm, it spread a grey block and the arm's peach over the board, where the thing's pale part had
// shown it about right. Where the frame shows less of the still white than a region covers,
// nothing tells, and the region stays.
cv::Mat out_of_the_whites_tones(const cv::Mat& place, const cv::Mat& frame,
                                const cv::Mat& reference, const cv::Mat& still) {
  constexpr double kTail = 0.1;       // of the still white's pixels, at either end of its tones
  constexpr double kPaleShare = 0.5;  // of a region's pixels where the reference clips
  const cv::Mat white = reference >= kClippedLevel;
  const cv::Mat seen = still & white;
  const int known = cv::countNonZero(seen);
  if (known == 0) return cv::Mat(place.size(), CV_8UC1, cv::Scalar(0));
  cv::Mat histogram;
  const int channels[] = {0};
  const int bins[] = {256};
  const float range[] = {0, 256};
  const float* ranges[] = {range};
  cv::calcHist(&frame, 1, channels, seen, histogram, 1, bins, ranges);
  const int darkest = level_below(histogram, kTail, known);
  const int brightest = level_below(histogram, 1 - kTail, known);
  const cv::Mat strange = (frame < darkest) | (frame > brightest);
  return regions_where(place, white, strange, [&](int counted, int marked) {
    return counted > 0 && counted <= known && marked >= kPaleShare * counted;
  });
}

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

// Where the other darker frame, brought to the frame's tones, shows what the frame shows, within
// the two frames' grain in the mean over the window (CV_8UC1 of the area's size): ground that
// stood still between the two. Within a changed level, another stretch of a stone wall, as a
// disc's look of stones beside the wall, passed for the wall itself.
cv::Mat shown_alike_by_the_other(const Place& place) {
  constexpr float kGrainApart = 6;  // levels of the mean difference
  cv::Mat own, others, difference;
  cv::cvtColor(place.primaries.frame, own, cv::COLOR_BGR2GRAY);
  cv::cvtColor(matched_to_the_frame(place.primaries.frame, place.found.other_bgr), others,
               cv::COLOR_BGR2GRAY);
  cv::absdiff(own, others, difference);
  cv::Mat1f levels;
  difference.convertTo(levels, CV_32F);
  return blurred(levels, kMeanWindow) <= kGrainApart;
}

// The outline, trimmed: a part where the frame shows the thing is kept only where a witness tells
// that the frame changed where that part comes from, or where the rest encloses it or it closes a
// notch; and its rim is narrowed where neither warp has what the reference shows.
cv::Mat outline_kept(const Place& place) {
  const Outline& found = place.found;
  const cv::Mat& outline = found.mask;
  const cv::Mat& shows = place.shows;
  cv::Mat witnessed = found.comes_changed | hue_comes_changed(place);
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
  // brightened, is the thing's own: given to the frame, a disc's rim took a yellow speck.
  if (!found.missed_from_still_ground.empty()) {
    const cv::Mat missed =
        (shows & found.missed_from_still_ground) | (~shows & found.misses_the_white);
    kept &= narrowed_by_ellipse(kept, kRim) | ~missed;
  }
  // Where the reference is white, any bright ground agrees with it once brightened, and the warp
  // after the thing may bring still ground from beside the frame's own thing: a band of a white
  // lighthouse, drawn from a shift away, stood over the clipped sky above a disc. Where the match,
  // at p + shift, lies on ground that the other darker frame shows as the frame does, and that
  // agrees with the reference, it is no part of the thing, which moved between the two frames. So
  // where the match plainly differs from the frame at p, p is left out of the outline, unless the
  // other frame shows the thing there: where the frame shows still ground at p too, it keeps its
  // own pixels, and where it shows its own thing, the fill takes the place.
  if (!found.other_bgr.empty()) {
    const cv::Rect whole({}, kept.size());
    const cv::Mat still = shown_alike_by_the_other(place);
    cv::Mat apart;
    cv::absdiff(place.frame.y, at_offset(place.frame.y, whole, place.shift), apart);
    cv::Mat drawn_from_still = ~place.keeps_tones & at_offset(still, whole, place.shift) &
                               ~at_offset(found.changed, whole, place.shift) &
                               changed_in_mean(apart);
    drawn_from_still &= shows | still;
    if (!found.seen_by_the_other.empty()) drawn_from_still &= ~found.seen_by_the_other;
    // Solid parts only: along a stony disc's rim, the stones of its look a shift away agreed by
    // chance with the wall that the other frame shows there, in threads a few pixels wide.
    cv::morphologyEx(drawn_from_still, drawn_from_still, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_ELLIPSE,
                                               {place.scale.odd(kSolid), place.scale.odd(kSolid)}));
    kept &= ~drawn_from_still;
  }
  return kept;
}

// The place that the thing hid, beside what the outline keeps, and what lies about it.
struct Hidden {
  cv::Mat mask;       // the place
  cv::Mat old_place;  // where the kept thing lay, moved by the shift
  cv::Mat still;      // where the frame shows what the reference shows
};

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

// The frame's thing hides what the reference shows over a solid place, about as wide as the
// thing moved. Where the outline, moved by the shift, reaches past the thing that it keeps, as
// where it grew over the reference's white onto the frame's own thing at its old place, the
// frame shows what that white lost, and differs from it only along its own edges and rims:
// widened, they took the frame's lettering and the edge of a wing into the fill, which drew the
// white over them. So what differs is the place where the thing kept, moved by the shift, lies,
// and beyond it only in regions that hold a square whole, their thin horns with them; the square
// is no wider than half the thing's motion. The place is widened to take in the thing's edge and
// to close the gaps between the parts that differ, where the frame's thing chances to agree with
// what the reference shows: gaps of the thing's texture, as wide a share of it in a frame of any
// size, and so more pixels of a larger one. Widened by as many pixels in a frame of 4000 x 3000,
// the place left specks of the frame's pale thing in those gaps where the reference clips, and
// more of it along its old rim.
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
  cv::Mat pale =
      out_of_the_whites_tones(beyond_the_hull, place.frame.y, place.reference, hidden.still);
  if (!place.found.other_bgr.empty()) pale |= beyond_the_hull & ~place.keeps_tones;
  hidden.mask |= pale | (widened_by_ellipse(pale, place.edge) & ~kept & place.keeps_tones);
  return hidden;
}

// The reference over the area, darkened to the frame's tones, and what the other darker frame
// shows there.
struct Fill {
  cv::Mat luma;    // CV_8UC1 of the area's size
  cv::Mat chroma;  // CV_8UC2 of half that
  // The other darker frame's luma in the frame's tones, and where it shows its own thing; or empty.
  cv::Mat others_luma, others_thing;
  // Where it shows its own thing by the primaries that the reference holds below white alone; or
  // empty.
  cv::Mat others_off_the_held;
  // How far the luma and chroma come from the still ground of the reference's colour, where the
  // reference clips a primary and holds another (CV_32FC1 of the luma's size); or empty.
  cv::Mat from_the_ground;
};

// Where the reference clips a primary, it shows one surface where the frame may show two: a
// red cap's parts that the frame shows in a stronger and a duller red are one white-red in the
// reference, and the gains around, of the duller part, filled the stronger one brown. The other
// darker frame shows the place itself, and its colours, brought to the frame's tones, stand
// there as far as the blocks about each one clip a primary and hold another, wherever it
// agrees within a changed level with the reference darkened in the primaries that the
// reference holds: where it does not, it shows its own thing, or what the reference shows in
// other tones, and where the reference clips all three, nothing tells which. Its curves are
// fitted where it agrees so and the frame shows what the reference shows. `by_primary` is the
// reference darkened by the primaries' curves, `darkening`, and `clipped` the reference's blocks
// that clip a primary (clipped_blocks()).
void take_the_others_colours(const Place& place, const cv::Mat& still, const cv::Mat& by_primary,
                             const ToneCurves& darkening, const cv::Mat& clipped, Fill& fill) {
  const InPrimaries& primaries = place.primaries;
  const cv::Mat& other_bgr = place.found.other_bgr;
  const cv::Mat others_own = widened_by_ellipse(
      changed_in_mean(held_difference(matched_to_the_frame(primaries.frame, other_bgr), by_primary,
                                      primaries.reference, darkening, place.edge)),
      place.edge);
  const cv::Mat seen_by_both = still & ~others_own;
  if (cv::countNonZero(seen_by_both) < kFewestStill) return;
  const cv::Mat toned = toned_as_the_frame(primaries.frame, other_bgr, seen_by_both);
  cv::cvtColor(toned, fill.others_luma, cv::COLOR_BGR2GRAY);
  const cv::Mat off_the_held = off_the_held_primaries(toned, by_primary, primaries.reference);
  fill.others_thing = widened_by_ellipse(
      regions_holding_a_square(
          darker_than_the_clip(toned, primaries.reference, darkening) | off_the_held, kSpeck),
      place.edge);
  fill.others_off_the_held =
      widened_by_ellipse(regions_holding_a_square(off_the_held, kSpeck), place.edge);
  // The held primaries tell the other frame's own thing apart from what the reference clips where
  // the difference of the whole, matched by a fit of the histograms, does not: a sky-blue thing
  // of the other frame over a pale sail whose blue the reference holds passed as the sail.
  cv::Mat seen_share;
  cv::resize(~(others_own | fill.others_off_the_held), seen_share, place.chroma.size(), 0, 0,
             cv::INTER_AREA);
  seen_share.convertTo(seen_share, CV_32F, 1.0 / 255);
  cv::Mat colour_clipped;
  cv::Mat(clipped & held_blocks(primaries.reference)).convertTo(colour_clipped, CV_32F, 1.0 / 255);
  cv::blur(colour_clipped, colour_clipped, {kClipShareWindow, kClipShareWindow});
  fill.chroma = moved_towards(fill.chroma, chroma_of(toned), colour_clipped.mul(seen_share),
                              place.scale.odd(kGrainWindow));
}

// How far the blocks about each of `bgr`'s 2x2 blocks clip a primary and hold another plainly
// below the clip (CV_32FC1, half the size), 0 to 1: wholly where the least primary stands below
// kNearlyClipped, and not at all from kDarkeningClip on. A nearly white reference holds a primary
// a level or two below the clip, and says nothing of what the frame shows there: a white feather
// that shaded into green in the frame took the tone of the white beside it.
cv::Mat clips_one_holds_another(const cv::Mat& bgr) {
  std::vector<cv::Mat> primaries;
  cv::split(block_means(bgr), primaries);
  const cv::Mat least = cv::min(primaries[0], cv::min(primaries[1], primaries[2]));
  const cv::Mat most = cv::max(primaries[0], cv::max(primaries[1], primaries[2]));
  cv::Mat held;
  least.convertTo(held, CV_32F, -1.0 / (kDarkeningClip - kNearlyClipped),
                  static_cast<double>(kDarkeningClip) / (kDarkeningClip - kNearlyClipped));
  held = cv::min(cv::max(held, 0.0f), 1.0f);
  held.setTo(0, most < kDarkeningClip);
  cv::blur(held, held, {kClipShareWindow, kClipShareWindow});
  return held;
}

// The place's tones as the still ground of the reference's colour shows them, and how far each
// pixel takes them.
struct AlikeGround {
  cv::Mat luma;    // CV_8UC1 of the area's size
  cv::Mat chroma;  // CV_8UC2 of half that
  cv::Mat share;   // CV_32FC1 of the area's size, 0 to 1
};

// The means over a place's blocks of `side` x `side` luma pixels: of the reference over all their
// pixels, and over their pixels of the still ground `away`, of the reference, of the frame's luma
// offset from `darkened` and of the frame's chroma; with the counts of both.
struct BlockMeans {
  using Vec6f = cv::Vec<float, 6>;
  cv::Mat_<cv::Vec3f> seen;
  cv::Mat_<Vec6f> seen_still;  // the reference, the offset, the chroma
  cv::Mat_<float> pixels, shown;
  cv::Mat_<uint8_t> lends;  // 1 where enough of the block is still ground for it to lend
};

BlockMeans block_means_of(const Place& place, const cv::Mat& away, const cv::Mat& darkened,
                          int side) {
  constexpr float kFewestShare = 0.5;  // of a block's pixels still, for it to lend
  using Vec6f = BlockMeans::Vec6f;
  const cv::Mat& reference = place.primaries.reference;
  const cv::Mat& frame_y = place.frame.y;
  const cv::Mat& frame_uv = place.frame.uv;
  const cv::Size grid((reference.cols + side - 1) / side, (reference.rows + side - 1) / side);
  BlockMeans blocks{.seen = cv::Mat_<cv::Vec3f>(grid, cv::Vec3f::all(0)),
                    .seen_still = cv::Mat_<Vec6f>(grid, Vec6f::all(0)),
                    .pixels = cv::Mat_<float>(grid, 0.0f),
                    .shown = cv::Mat_<float>(grid, 0.0f),
                    .lends = cv::Mat_<uint8_t>(grid, uint8_t{0})};
  for (int y = 0; y < reference.rows; ++y) {
    const cv::Vec3b* ref = reference.ptr<cv::Vec3b>(y);
    const uint8_t* own = frame_y.ptr<uint8_t>(y);
    const cv::Vec2b* own_uv = frame_uv.ptr<cv::Vec2b>(y / 2);
    const uint8_t* dark = darkened.ptr<uint8_t>(y);
    const uint8_t* at = away.ptr<uint8_t>(y);
    for (int x = 0; x < reference.cols; ++x) {
      const int by = y / side, bx = x / side;
      cv::Vec3f level;
      for (int c = 0; c < 3; ++c) level[c] = std::min<float>(ref[x][c], kDarkeningClip);
      blocks.seen(by, bx) += level;
      blocks.pixels(by, bx) += 1;
      if (!at[x]) continue;
      blocks.seen_still(by, bx) +=
          Vec6f(level[0], level[1], level[2], own[x] - dark[x], own_uv[x / 2][0], own_uv[x / 2][1]);
      blocks.shown(by, bx) += 1;
    }
  }
  for (int y = 0; y < grid.height; ++y) {
    for (int x = 0; x < grid.width; ++x) {
      blocks.seen(y, x) /= blocks.pixels(y, x);
      if (blocks.shown(y, x) >= kFewestShare * blocks.pixels(y, x)) {
        blocks.seen_still(y, x) /= blocks.shown(y, x);
        blocks.lends(y, x) = 1;
      }
    }
  }
  return blocks;
}

// What each block that holds a pixel off the still ground, or lies beside one, borrows from the
// blocks that lend within `reach` blocks: the mean offset and chroma, weighted by nearness, by how
// alike their reference's colour is to its own and by their share of still pixels.
struct Borrowed {
  cv::Mat_<cv::Vec3f> means;  // the offset, the chroma
  cv::Mat_<float> weights;    // how far each takes them: the lenders' weight against kAloneWeight
};

Borrowed borrowed_from_alike_blocks(const BlockMeans& blocks, int reach) {
  constexpr float kColourSpread = 3;  // levels of a primary
  constexpr float kAloneWeight = 1;   // blocks of the same colour, alongside
  const cv::Size grid = blocks.seen.size();
  const cv::Mat borrows = widened_by_ellipse(blocks.shown < blocks.pixels, 3);
  // The weights by colour, by the square of the levels apart, and by distance.
  // Beyond this, a colour would weigh less than e^-9 of the same colour's weight: it is left out.
  const int farthest = static_cast<int>(9 * 2 * kColourSpread * kColourSpread);
  std::vector<float> by_colour(farthest + 1);
  for (int d = 0; d <= farthest; ++d) {
    by_colour[d] = std::exp(-static_cast<float>(d) / (2 * kColourSpread * kColourSpread));
  }
  const float nearness = reach / 2.0f;
  std::vector<float> by_distance(reach * reach + 1);
  for (int apart = 0; apart <= reach * reach; ++apart) {
    by_distance[apart] = std::exp(-static_cast<float>(apart) / (2 * nearness * nearness));
  }
  // Each row's lenders, left to right, so that a block visits only those within its reach and in
  // the order of the rows and columns: the sums keep their order.
  struct Lender {
    int u;
    BlockMeans::Vec6f means;
    float shown, pixels;
  };
  std::vector<std::vector<Lender>> lenders(grid.height);
  for (int v = 0; v < grid.height; ++v) {
    for (int u = 0; u < grid.width; ++u) {
      if (blocks.lends(v, u)) {
        lenders[v].push_back({u, blocks.seen_still(v, u), blocks.shown(v, u), blocks.pixels(v, u)});
      }
    }
  }
  // How many columns apart a lender may lie, for each number of rows apart, to stand within reach.
  std::vector<int> across(2 * reach + 1);
  for (int dv = -reach; dv <= reach; ++dv) {
    const int room = reach * reach - dv * dv;
    int du = static_cast<int>(std::sqrt(static_cast<double>(room)));
    while (du * du > room) --du;
    while ((du + 1) * (du + 1) <= room) ++du;
    across[dv + reach] = du;
  }
  Borrowed borrowed{.means = cv::Mat_<cv::Vec3f>(grid, cv::Vec3f::all(0)),
                    .weights = cv::Mat_<float>(grid, 0.0f)};
  const auto borrow_rows = [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      for (int x = 0; x < grid.width; ++x) {
        if (!borrows.at<uint8_t>(y, x)) continue;
        const cv::Vec3f& key = blocks.seen(y, x);
        cv::Vec3f sum = cv::Vec3f::all(0);
        float weight = 0;
        for (int v = std::max(0, y - reach); v <= std::min(grid.height - 1, y + reach); ++v) {
          const int du = across[v - y + reach];
          const std::vector<Lender>& row = lenders[v];
          auto lender = std::lower_bound(row.begin(), row.end(), x - du,
                                         [](const Lender& l, int u) { return l.u < u; });
          for (; lender != row.end() && lender->u <= x + du; ++lender) {
            const int u = lender->u;
            const int apart = (u - x) * (u - x) + (v - y) * (v - y);
            const BlockMeans::Vec6f& means = lender->means;
            const cv::Vec3f d(means[0] - key[0], means[1] - key[1], means[2] - key[2]);
            const int distance = cvRound(d.dot(d));
            if (distance > farthest) continue;
            const float w =
                by_colour[distance] * by_distance[apart] * lender->shown / lender->pixels;
            sum += w * cv::Vec3f(means[3], means[4], means[5]);
            weight += w;
          }
        }
        if (weight <= 0) continue;
        borrowed.means(y, x) = sum / weight;
        borrowed.weights(y, x) = weight / (weight + kAloneWeight);
      }
    }
  };
  // Each block's sums are its own, so the rows of blocks are shared out in bands.
  constexpr int kRowsABand = 4;  // of blocks
  neon::side_by_side_bands(grid.height, (grid.height + kRowsABand - 1) / kRowsABand, borrow_rows);
  return borrowed;
}

// Where the reference clips a primary, the cells around the place are mostly of other surfaces
// than the one that it hid: the reference keeps the tones of those, and their offsets and gains,
// drawn on across the place, are theirs. A pale sail whose red and green the reference clipped,
// hidden by both darker frames' things, took the offsets of the ropes and the shaded cloth around
// it, some ten levels brighter than the frame shows the sail, and their pattern with them. The
// frame's own still ground (`still`) that the reference shows in the same colour says how the
// frame shows that colour there: so the place takes `darkened`, the reference darkened by the
// curve of the luma (CV_8UC1), plus the mean by which the frame's luma stands off it over that
// ground near each block, and the mean of the frame's chroma there. The blocks are weighted by
// nearness and by how alike the reference's colours are, a primary clipped in both counting as
// alike, and the means are smoothed over the blocks around, so that a block whose reference
// flickers about the clip takes much what its neighbours take. Offset from the reference darkened
// primary by primary instead, the place took the jumps of a primary's curve at the clip, pixel by
// pixel, where the reference's green hovered about it. How far each pixel takes this (CV_32FC1)
// is the weight of the ground that lent, against kAloneWeight: a place whose colour the ground
// shows nowhere near keeps the cells' tones.
AlikeGround toned_as_the_ground_of_its_colour(const Place& place, const cv::Mat& still,
                                              const cv::Mat& darkened) {
  constexpr int kBlock = 4;    // luma pixels at 2048 x 1536, even
  constexpr int kReach = 144;  // luma pixels at 2048 x 1536
  const cv::Mat& reference = place.primaries.reference;
  // The ground along the hole's rim is left out: the frame's thing blurs onto it, and the pale
  // rim of a disc, which the reference showed as the sail it hid, lent the sail's fill four
  // levels of its own.
  const cv::Mat away = still & ~widened_by_ellipse(~still, place.edge);
  const int side = std::max(2, place.scale.length(kBlock) & ~1);
  const int reach = std::max(1, place.scale.length(kReach) / side);
  const BlockMeans blocks = block_means_of(place, away, darkened, side);
  const Borrowed borrowed = borrowed_from_alike_blocks(blocks, reach);
  // Smoothed over the blocks around, each weighted by how far it takes the ground's.
  cv::Mat_<cv::Vec3f> weighted;
  cv::Mat shares;
  cv::merge(std::vector<cv::Mat>(3, borrowed.weights), shares);
  cv::blur(borrowed.means.mul(shares), weighted, {3, 3});
  cv::blur(shares, shares, {3, 3});
  cv::Mat smoothed;
  cv::divide(weighted, cv::max(shares, 1e-3f), smoothed);
  cv::Mat share;
  cv::blur(borrowed.weights, share, {3, 3});
  const cv::Size grid = blocks.seen.size();
  const cv::Size whole(grid.width * side, grid.height * side);
  cv::Mat planes[3];
  cv::split(resized(smoothed, whole, cv::INTER_LINEAR), planes);
  const cv::Rect area({0, 0}, reference.size());
  AlikeGround ground;
  ground.share = resized(share, whole, cv::INTER_LINEAR)(area).clone();
  cv::Mat luma;
  darkened.convertTo(luma, CV_32F);
  cv::Mat(luma + planes[0](area)).convertTo(ground.luma, CV_8U);
  cv::Mat uv;
  cv::merge(std::vector<cv::Mat>{planes[1], planes[2]}, uv);
  resized(uv, whole / 2, cv::INTER_AREA)(cv::Rect({0, 0}, place.frame.uv.size()))
      .convertTo(ground.chroma, CV_8UC2);
  return ground;
}

// Takes `fill`, darkened by the curve of the luma and toned by the gains of the cells around, from
// the reference darkened primary by primary where the reference keeps its hue, where it clips a
// primary and holds another from the still ground of its colour (toned_as_the_ground_of_its_colour,
// offset from `darkened`, the reference darkened by the curve of the luma), and near the clip from
// the other darker frame's colours; `lost_uv` is how much of its hue the reference has lost at
// each chroma pixel.
void tone_by_primary(const Place& place, const cv::Mat& still, const LumaCells& luma_cells,
                     const cv::Mat& lost_uv, const cv::Mat& darkened, Fill& fill) {
  const InPrimaries& primaries = place.primaries;
  const ToneCurves darkening = darkening_by_primary(primaries.frame, primaries.reference, still);
  const cv::Mat by_primary = apply_curve_3(primaries.reference, darkening);
  cv::Mat by_primary_luma;
  cv::cvtColor(by_primary, by_primary_luma, cv::COLOR_BGR2GRAY);
  // How much of its hue the reference has lost, at each luma pixel.
  const cv::Mat lost = hue_lost_at(place.reference);
  const cv::Mat luma = luma_toned_as_the_frame_around(
      place.frame.y, place.reference, still, by_primary_luma, place.cells, luma_cells, lost);
  fill.luma = mixed_as_the_hue_is_lost(luma, fill.luma, lost);
  // Where the reference keeps its hue, the primaries' curves carry it to the frame's as they
  // carry its luma. The gains of the cells around are fitted over whatever hues lie there, and
  // drawn on across the place, a pale sail's beside a red stripe: a gain that strengthens a
  // hue is dropped where the reference keeps its own, and one channel weakened alone turned
  // the stripe's red to a stronger orange. Where the reference clips a primary, its curve
  // takes the level at which the frame sees all the reference's clipped pixels of it, not this
  // hue's, and the gains of the cells, fitted on the frame's own hue around, stand. A surface
  // whose reference hovers at the clip clips one block and not the next, and the two estimates
  // taken block by block filled a red roof in specks of a stronger red: the gains stand as far
  // as the blocks about each one clip.
  const cv::Mat by_gains = fill.chroma;
  fill.chroma = mixed_as_the_hue_is_lost(chroma_of(by_primary), by_gains, lost_uv);
  const cv::Mat clipped = clipped_blocks(primaries.reference);
  cv::Mat clipped_share;
  clipped.convertTo(clipped_share, CV_32F, 1.0 / 255);
  cv::blur(clipped_share, clipped_share, {kClipShareWindow, kClipShareWindow});
  fill.chroma = mixed_as_the_hue_is_lost(fill.chroma, by_gains, clipped_share);
  const AlikeGround ground = toned_as_the_ground_of_its_colour(place, still, darkened);
  cv::Mat chroma_share;
  cv::resize(ground.share, chroma_share, clipped_share.size(), 0, 0, cv::INTER_AREA);
  chroma_share = chroma_share.mul(clips_one_holds_another(primaries.reference));
  fill.from_the_ground = resized(chroma_share, fill.luma.size(), cv::INTER_LINEAR);
  fill.luma = mixed_as_the_hue_is_lost(fill.luma, ground.luma, fill.from_the_ground);
  fill.chroma = mixed_as_the_hue_is_lost(fill.chroma, ground.chroma, chroma_share);
  if (!place.found.other_bgr.empty()) {
    take_the_others_colours(place, still, by_primary, darkening, clipped, fill);
  }
}

// The reference over the area darkened to the frame's tones, by the curves fitted where the frame
// shows what the reference shows (`still`), and toned as the frame around shows it.
Fill reference_in_the_frames_tones(const Place& place, const cv::Mat& still) {
  const cv::Mat& reference = place.reference;
  Fill fill;
  cv::LUT(levels_as_the_table_reads_them(reference),
          darkening_as_the_frame_shows(darkening_curve(place.target.curve), place.frame.y,
                                       reference, still),
          fill.luma);
  const cv::Mat darkened = fill.luma;  // before the cells' offsets
  const Looks looks = looks_of_cells(reference, place.reference_uv, place.cells);
  const LumaCells luma_cells(reference, still, place.cells, looks);
  fill.luma = luma_toned_as_the_frame_around(place.frame.y, reference, still, fill.luma,
                                             place.cells, luma_cells);
  // How much of its hue the reference has lost, at each chroma pixel.
  const cv::Mat lost_uv = hue_lost_at(at_chroma(reference, place.chroma.size()));
  fill.chroma = chroma_toned_as_the_frame_around(place.frame.uv, reference, place.reference_uv,
                                                 still, lost_uv, place.cells, looks);
  // Too few still pixels for a fit of three curves leave the curve of the luma, and the gains of
  // the chroma.
  if (cv::countNonZero(still) >= kFewestStill) {
    tone_by_primary(place, still, luma_cells, lost_uv, darkened, fill);
  }
  return fill;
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
  cv::Mat chroma_share;
  cv::resize(share, chroma_share, place.chroma.size(), 0, 0, cv::INTER_AREA);
  mixed_as_the_hue_is_lost(place.frame.uv, fill.chroma, chroma_share).copyTo(place.frame.uv);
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

// Near white, the reference's darkening has one level for many of the frame's levels, and the
// white around has none of the surface's shading: a white sea's swell and a pale cloth's folds
// were filled in flat patches of one tone, some thirty levels off. The other darker frame shows
// the place itself, and the hole takes the other frame's luma, brought to the frame's tones, the
// more as the reference nears white; its hue is lent apart (colour_as_the_other_shows). Taken
// wherever the reference clipped a primary, the other frame's grain, brightened, stood over a
// red wall whose other primaries the reference holds and that the fill drew about right. The
// other frame's own thing over the hole is told where it stands plainly darker than the clip,
// or off the reference darkened in a primary that the reference holds below white: taken, it
// cut a skin-coloured notch into a pink cloth's rim, and laid a pale streak along a window's
// arch. Where the other frame does not agree with the frame on the still ring around the hole,
// its view was not brought onto the frame's camera, and it lends nothing: a plane's cockpit
// stood fifty levels off across a pale sky's hole.
void shade_as_the_other_shows(const Place& place, const Fill& fill, const Hidden& hidden) {
  if (fill.others_luma.empty()) return;
  cv::Mat luma = place.frame.y;
  const cv::Mat ring = still_ring_around(place, hidden);
  if (cv::countNonZero(ring) == 0 ||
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
// kFewestOfHue of the pixels of `still` (CV_8UC1), within kHueBin levels in either channel: a
// CV_8UC1 mask. Where the reference clips, what the other frame shows may be its own thing, or a
// place that moved, and nothing else tells; but a surface of the place runs on beyond the hole, and
// the frame shows it there too.
cv::Mat hue_shown_nowhere_around(const cv::Mat& frame_uv, const cv::Mat& lent,
                                 const cv::Mat& still) {
  constexpr int kHueBin = 4;        // levels of chroma
  constexpr int kFewestOfHue = 16;  // chroma pixels, whatever the frame's size
  const int channels[] = {0, 1};
  const int bins[] = {kLevels / kHueBin, kLevels / kHueBin};
  const float range[] = {0, kLevels};
  const float* ranges[] = {range, range};
  cv::Mat shown;
  cv::calcHist(&frame_uv, 1, channels, still, shown, 2, bins, ranges);
  // Each bin counts those within a bin of it too.
  cv::boxFilter(shown, shown, -1, {3, 3}, {-1, -1}, false, cv::BORDER_CONSTANT);
  cv::Mat shown_at;
  cv::calcBackProject(&lent, 1, channels, shown, shown_at, ranges);
  return shown_at < kFewestOfHue;
}

// Where the reference nears white, the white fill draws the hole's hue from the white around, and
// the white is the sky's: the frame's place under a blue wing that the reference clipped, beside a
// cream sky, came out cream, where the other darker frame showed the wing. So the hole takes the
// hue that the other frame shows, as strong as the frame shows hues, the more as the reference
// nears white, as it takes the other frame's luma. A reference that clips the place and most of
// the area around it tells little of what the other frame shows there: darkened, it stood off the
// other frame's sky and wing alike, and the other frame seemed to show its own thing all over the
// area. So the hue lent is told by the frame alone: a hue that the frame shows nowhere over the
// still ground of the area is the other frame's own thing's, and where the lent hue does not agree
// with the frame's on the still ring around the hole, the other frame's view was not brought onto
// the frame's camera, and it lends nothing. Where the reference holds a primary below white,
// though, it tells the other frame's thing as it does for the luma (`Fill::others_off_the_held`),
// and that lends no hue: a pale sail whose red and green the reference clipped, hidden in both
// darker frames, took the sky-blue that the other frame's thing showed, a hue that the frame
// shows beside the sail, and came out blue-grey.
void colour_as_the_other_shows(const Place& place, const Fill& fill, const Hidden& hidden) {
  const cv::Size size = place.chroma.size();
  const cv::Mat still = at_chroma(hidden.still, size);
  if (cv::countNonZero(still) < place.scale.area(kFewestStill) / 4) return;
  const cv::Mat lent =
      hue_as_strong_as_the_frames(place.frame.uv, chroma_of(place.found.other_bgr), still);
  const cv::Mat ring = at_chroma(still_ring_around(place, hidden), size);
  const int on_ring = cv::countNonZero(ring);
  if (on_ring == 0) return;
  constexpr double kHueAgrees = 4;  // levels of chroma, the mean of the larger channel's
  cv::Mat apart;
  cv::absdiff(lent, place.frame.uv, apart);
  if (cv::norm(larger_channel(apart), cv::NORM_L1, ring) / on_ring > kHueAgrees) return;
  cv::Mat share = share_near_white(place, hidden.mask);
  cv::resize(share, share, size, 0, 0, cv::INTER_AREA);
  share.setTo(0, hue_shown_nowhere_around(place.frame.uv, lent, still));
  if (!fill.others_off_the_held.empty()) share.setTo(0, at_chroma(fill.others_off_the_held, size));
  moved_towards(place.frame.uv, lent, share, place.scale.odd(kGrainWindow)).copyTo(place.frame.uv);
}

}  // namespace

TrimmedOutline fill_what_the_thing_hid(const YuvPlanes& aligned, const Target& target,
                                       const Outline& found, cv::Rect area, cv::Point shift) {
  const Place place(aligned, target, found, area, shift);
  const cv::Mat kept = outline_kept(place);
  Hidden hidden = place_the_thing_hid(place, kept);
  const Fill fill = reference_in_the_frames_tones(place, hidden.still);
  hidden.mask |= off_the_fill_at_the_old_place(place, kept, hidden, fill);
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
  shade_as_the_other_shows(place, fill, hidden);
  if (!found.other_bgr.empty()) colour_as_the_other_shows(place, fill, hidden);
  return {kept, hidden.mask};
}

}  // namespace qohdr::zoom
