#include "deghost/dark_mask.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "deghost/channels.h"
#include "deghost/gpu_frame.h"
#include "deghost/highlight_ghost.h"
#include "deghost/map_filters.h"
#include "deghost/masked_mean.h"
#include "deghost/pixel_kernels.h"
#include "deghost/square_means.h"
#include "deghost/tone_curves.h"
#include "image/boxes.h"
#include "image/components.h"
#include "image/histogram.h"

namespace qohdr {
namespace {

// When a pixel of the dark frame, in the reference's tones, may be used.
struct StillRule {
  int max_difference;   // up to this difference in every channel, it is still
  int highlight_level;  // from this level in any channel, the reference cannot judge it
  int highlight_trust;  // the mask's least value there
};

constexpr int kDifferenceWindow = 5;  // binned pixels, over which differences are averaged

constexpr StillRule kNormalRule{10, 245, 255};
constexpr StillRule kNormalZslRule{10, 230, 255};
constexpr StillRule kBokehRule{29, 250, 128};
constexpr StillRule kV2Rule{49, 240, 255};
constexpr StillRule kFromDiffRule{29, 250, 255};

cv::Mat still_mask(const cv::Mat& difference, const cv::Mat& ref_bgr, StillRule rule) {
  const cv::Mat highlights = channel_max(ref_bgr) >= rule.highlight_level;
  return (difference <= rule.max_difference) | (highlights & rule.highlight_trust);
}

// The usual largest channel difference of the pixels that `still` trusts, outside `highlights`:
// the frames' noise after tone matching, in grey levels.
int usual_difference(const cv::Mat& largest, const cv::Mat& still, const cv::Mat& highlights) {
  LevelCounter counter;
  int count = 0;
  for (int y = 0; y < largest.rows; ++y) {
    const uint8_t* level = largest.ptr<uint8_t>(y);
    const uint8_t* trusted = still.ptr<uint8_t>(y);
    const uint8_t* bright = highlights.ptr<uint8_t>(y);
    for (int x = 0; x < largest.cols; ++x) {
      if (trusted[x] && !bright[x]) {
        counter.add(level[x]);
        ++count;
      }
    }
  }
  const cv::Mat histogram = counter.histogram();
  int below = 0;
  for (int level = 0; level < kLevels; ++level) {
    below += histogram.at<int>(level);
    if (2 * below >= count) return level;
  }
  return 0;
}

// A thing that moved over ground of its own tone, or over another part of itself, differs there
// from the reference by less than the still limit: only its texture lies elsewhere, and trusted,
// that texture shows as a faint ghost inside the reference's thing. Such a difference is faint
// but well above the frames' noise, and it is joined to where the thing plainly moved, whereas
// noise lies far below it and a still texture that the frames show alike is not joined to motion.
// So a region that differs by half the still limit, or by twice the usual difference if the
// frames are noisier than that, is refused with the motion that it touches.
cv::Mat without_faint_motion(const cv::Mat& still, const cv::Mat& largest, const cv::Mat& ref_bgr,
                             StillRule rule) {
  const cv::Mat highlights = channel_max(ref_bgr) >= rule.highlight_level;
  const int faint =
      std::max(rule.max_difference / 2, 2 * usual_difference(largest, still, highlights));
  // Beside the highlights, the mean takes in the differences of pixels that the reference clips,
  // which tell nothing of motion.
  cv::Mat beside_highlights = highlights.clone();
  dilate_square(beside_highlights, kDifferenceWindow);
  const cv::Mat differs = (largest > faint) & ~beside_highlights;
  return still & ~regions_touching(differs, ~still);
}

// A clipped reference cannot judge what the dark frame shows there, and a curve fitted over the
// whole picture may miss a channel of it by many levels. But a thing that is darker than the
// reference in every channel, the unclipped ones too, stands in front of the highlight: it moved.
// Lone binned pixels of that kind are the texture of a glinting highlight, and are left alone.
cv::Mat without_dark_intruders(const cv::Mat& mask, const cv::Mat& matched_dark,
                               const cv::Mat& ref_bgr) {
  constexpr int kMaxShortfall = 24;  // levels; still pixels differ by 10 at most
  constexpr int kLeastIntruder = 3;  // binned pixels, the side of a square that fits into it
  cv::Mat shortfall;
  cv::subtract(ref_bgr, matched_dark, shortfall);
  cv::Mat intruders = channel_min(shortfall) > kMaxShortfall;
  open_square(intruders, kLeastIntruder);
  return mask & ~intruders;
}

// Beside a highlight that the reference clips, real exposures differ where nothing moved: the
// optics and the camera's processing spread the highlight over its dark neighbours by its true
// level, which only the dark frame sees, so in the reference's tones the dark frame shows a dark
// edge brighter than the reference does, by tens of levels in the channels that the reference
// clips, over a few binned pixels. Refused, that edge would be repainted from the reference, whose
// clipped highlight can only guess the sky's colour beside it: a pale rim along every skyline. So
// near a highlight of some size, such as a sky, a pixel is still where the dark frame lies above
// the reference by no more than that spread. Below the reference it may lie by the still limit, and
// in a channel where the highlight beside it lies below too, by as much more, up to the same
// spread: a curve fitted over the whole picture can miss the sky's hue, and an edge pixel is part
// sky. A thing that moved there shows the highlight over a dark thing or the reverse, far beyond
// either bound. Only a highlight that the dark frame shows too spreads, and the glints of a
// textured thing are too small to.
cv::Mat highlight_spread(const cv::Mat& matched_dark, const cv::Mat& ref_bgr, StillRule rule) {
  constexpr int kReach = 2;           // binned pixels from the highlights, the spread's width
  constexpr int kMostSpread = 48;     // levels that the spread or the sky's miss may reach
  constexpr int kLeastHighlight = 7;  // binned pixels, the side of a square that fits into it
  constexpr int kSkyWindow = 2 * kReach + 3;  // binned pixels, the square of the sky's miss
  const cv::Mat highlights = channel_max(ref_bgr) >= rule.highlight_level;
  cv::Mat wide = without_dark_intruders(highlights, matched_dark, ref_bgr);
  open_square(wide, kLeastHighlight);
  cv::Mat near = wide.clone();
  dilate_square(near, 2 * kReach + 1);
  cv::Mat above, below;
  cv::subtract(matched_dark, ref_bgr, above);  // saturates at 0 where the dark frame lies below
  cv::subtract(ref_bgr, matched_dark, below);
  cv::Mat spread = near & ~highlights & (channel_max(above) <= kMostSpread);
  // The sky's miss is read only at the edge pixels that the spread's bound left.
  std::vector<cv::Point> edge;
  cv::findNonZero(spread, edge);
  const std::vector<cv::Vec3f> sky_miss = masked_means_at(below, wide, kSkyWindow, edge);
  for (size_t k = 0; k < edge.size(); ++k) {
    const cv::Vec3b lies_below = below.at<cv::Vec3b>(edge[k]);
    for (int c = 0; c < 3; ++c) {
      if (lies_below[c] > capped_level(sky_miss[k][c], kMostSpread, rule.max_difference)) {
        spread.at<uchar>(edge[k]) = 0;
      }
    }
  }
  return spread;
}

// Water, leaves in the wind and grass change their grain between the exposures without moving:
// pixel by pixel the frames differ, but over a wider neighbourhood the tone and the strength of
// the texture stay. Where the reference is bright, it has flattened that grain, and the dark
// frame's stronger grain is what the photograph lacks: such a change is trusted. A thing that moved
// brings another tone or another structure (a flat patch where there was grain, or the reverse),
// and a small one, which hardly shifts a wide neighbourhood, differs more from the reference than
// grain does. Where the reference is darker, or shows the grain as strongly, the dark frame adds
// too little to be worth the doubt, and the noise that it brings.
struct GrainRule {
  int tile;                // binned pixels, the side of the tiles whose statistics are gathered
  int reach;               // tiles on each side of a tile that its neighbourhood takes in
  float least_brightness;  // the mean of the reference's brightest channel, from which it applies
  float max_tone_shift;    // levels, between the neighbourhoods' means in every channel
  float grain_floor;       // levels added to both deviations, so that two flat patches are alike
  float max_grain_ratio;   // between the deviations, either way, in every channel
  float least_grain_gain;  // the dark frame's deviation over the reference's, on average
  int thing_largest;       // levels: from this mean largest channel difference, a small thing moved
  int thing_smallest;      // levels: or from this mean smallest channel difference
  int thing_reach;         // binned pixels, the side of the square around a thing left to the test
};

// Neighbourhoods of 3 x 3 tiles of 11 binned pixels: 33 x 33 binned pixels around the tile.
constexpr GrainRule kChangedGrain{.tile = 11,
                                  .reach = 1,
                                  .least_brightness = 190,
                                  .max_tone_shift = 24,
                                  .grain_floor = 2,
                                  .max_grain_ratio = 3,
                                  .least_grain_gain = 1.5f,
                                  .thing_largest = 56,
                                  .thing_smallest = 40,
                                  .thing_reach = 5};

// The bokeh mask's still limit is far above the frames' noise, but the sparkles of a still sea or
// of wet rocks, which the dark frame shows in other places and, re-toned, at other levels, pass it
// in blotches. Refused, they take the reference's tone and texture alone, in patches that move with
// the shake. Over a neighbourhood much larger than a sparkle the two frames keep their tone and the
// strength of their texture, whatever the reference's brightness and whichever frame shows it more
// strongly; a thing that moved brings another tone or another structure, and one too small to shift
// the neighbourhood still differs from the reference by more than the sparkles do. Sparkles lie as
// far off in their weakest channel as in their strongest, so a small thing is told by the same
// bound in both.
constexpr GrainRule kStillBokehGrain{.tile = 11,
                                     .reach = 1,
                                     .least_brightness = 0,
                                     .max_tone_shift = 24,
                                     .grain_floor = 2,
                                     .max_grain_ratio = 3,
                                     .least_grain_gain = 0,
                                     .thing_largest = 56,
                                     .thing_smallest = 56,
                                     .thing_reach = 5};

// The sums of each channel's values and of their squares over a tile of both frames.
struct TileSums {
  std::array<int, 3> dark{}, dark_squares{}, reference{}, reference_squares{};
  int count = 0;

  void add(const TileSums& other) {
    for (int c = 0; c < 3; ++c) {
      dark[c] += other.dark[c];
      dark_squares[c] += other.dark_squares[c];
      reference[c] += other.reference[c];
      reference_squares[c] += other.reference_squares[c];
    }
    count += other.count;
  }
};

TileSums tile_sums(const cv::Mat& dark, const cv::Mat& reference, const cv::Rect& area) {
  TileSums sums;
  sums.count = area.area();
  for (int y = area.y; y < area.br().y; ++y) {
    const uint8_t* d = dark.ptr<uint8_t>(y);
    const uint8_t* r = reference.ptr<uint8_t>(y);
    for (int x = 3 * area.x; x < 3 * area.br().x; x += 3) {
      for (int c = 0; c < 3; ++c) {
        sums.dark[c] += d[x + c];
        sums.dark_squares[c] += d[x + c] * d[x + c];
        sums.reference[c] += r[x + c];
        sums.reference_squares[c] += r[x + c] * r[x + c];
      }
    }
  }
  return sums;
}

// Whether the dark frame's neighbourhood shows the reference's grain changed in place.
bool grain_changed_in_place(const TileSums& sums, const GrainRule& rule) {
  const double n = std::max(sums.count, 1);
  const auto mean = [n](int sum) { return sum / n; };
  const auto grain = [&](int sum, int squares) {
    const double m = sum / n;
    return std::sqrt(std::max(squares / n - m * m, 0.0)) + rule.grain_floor;
  };
  const int brightest = std::max({sums.reference[0], sums.reference[1], sums.reference[2]});
  if (mean(brightest) < rule.least_brightness) return false;
  double gain = 0;
  for (int c = 0; c < 3; ++c) {
    if (std::abs(mean(sums.dark[c]) - mean(sums.reference[c])) > rule.max_tone_shift) return false;
    const double dark_grain = grain(sums.dark[c], sums.dark_squares[c]);
    const double reference_grain = grain(sums.reference[c], sums.reference_squares[c]);
    if (std::max(dark_grain, reference_grain) >
        rule.max_grain_ratio * std::min(dark_grain, reference_grain)) {
      return false;
    }
    gain += dark_grain / reference_grain / 3;
  }
  return gain >= rule.least_grain_gain;
}

// The sums of the tiles within `reach` tiles of tile (`tx`, `ty`), of a grid of `tiles` whose own
// sums `sums` holds row by row.
TileSums neighbourhood_sums(const std::vector<TileSums>& sums, cv::Size tiles, int tx, int ty,
                            int reach) {
  TileSums around;
  for (int y = std::max(ty - reach, 0); y <= std::min(ty + reach, tiles.height - 1); ++y) {
    for (int x = std::max(tx - reach, 0); x <= std::min(tx + reach, tiles.width - 1); ++x) {
      around.add(sums[y * tiles.width + x]);
    }
  }
  return around;
}

// 255 on each tile of `side` binned pixels (CV_8UC1 of `tiles`) that holds a pixel that `still`
// refuses, else 0.
cv::Mat refused_tiles(const cv::Mat& still, int side, cv::Size tiles) {
  cv::Mat refused = cv::Mat::zeros(tiles, CV_8UC1);
  for (int y = 0; y < still.rows; ++y) {
    const uint8_t* row = still.ptr<uint8_t>(y);
    uint8_t* marks = refused.ptr<uint8_t>(y / side);
    for (int tx = 0; tx < tiles.width; ++tx) {
      const uint8_t* end = row + std::min((tx + 1) * side, still.cols);
      if (!marks[tx] && std::find(row + tx * side, end, 0) != end) marks[tx] = kMarked;
    }
  }
  return refused;
}

// Takes out of `trusted` (CV_8UC1, binned) a small thing that moved, within reach of the tiles
// found alike (`alike_area`), and the square of rule.thing_reach about it: where the mean largest
// channel difference `largest` or the mean smallest one of `difference` (CV_8UC3) reaches the
// rule's bound for a thing.
void without_things_near(cv::Mat& trusted, const cv::Rect& alike_area, const cv::Mat& difference,
                         const cv::Mat& largest, const GrainRule& rule) {
  const int margin = rule.thing_reach / 2 + kDifferenceWindow / 2;
  const cv::Rect around = grown_within(alike_area, margin, trusted.size());
  cv::Mat smallest = channel_min(difference(around));
  box_mean(smallest, kDifferenceWindow);
  cv::Mat things = (largest(around) > rule.thing_largest) | (smallest > rule.thing_smallest);
  dilate_square(things, rule.thing_reach);
  trusted(around).setTo(0, things);
}

// 255 where `matched_dark` shows the reference's grain changed in place, among the pixels that
// `still` refuses; `difference` is their absolute difference (CV_8UC3), `largest` the mean of its
// largest channel over kDifferenceWindow. Every pixel of a tile shares the tile's neighbourhood,
// which is gathered only around tiles that hold a refused pixel: a still scene costs one look at
// its mask.
cv::Mat changed_grain(const cv::Mat& still, const cv::Mat& matched_dark, const cv::Mat& ref_bgr,
                      const cv::Mat& difference, const cv::Mat& largest, const GrainRule& rule) {
  const int side = rule.tile;
  const cv::Size tiles((still.cols + side - 1) / side, (still.rows + side - 1) / side);
  const auto tile_area = [&](int tx, int ty) {
    return cv::Rect(tx * side, ty * side, side, side) & cv::Rect({}, still.size());
  };
  const cv::Mat refused = refused_tiles(still, side, tiles);
  cv::Mat trusted = cv::Mat::zeros(still.size(), CV_8UC1);
  if (cv::countNonZero(refused) == 0) return trusted;

  cv::Mat needed = refused.clone();
  dilate_square(needed, 2 * rule.reach + 1);
  std::vector<TileSums> sums(tiles.area());
  for (int ty = 0; ty < tiles.height; ++ty) {
    for (int tx = 0; tx < tiles.width; ++tx) {
      if (needed.at<uint8_t>(ty, tx)) {
        sums[ty * tiles.width + tx] = tile_sums(matched_dark, ref_bgr, tile_area(tx, ty));
      }
    }
  }
  cv::Rect alike_area;  // the binned pixels of the tiles found alike
  for (int ty = 0; ty < tiles.height; ++ty) {
    for (int tx = 0; tx < tiles.width; ++tx) {
      if (!refused.at<uint8_t>(ty, tx)) continue;
      if (grain_changed_in_place(neighbourhood_sums(sums, tiles, tx, ty, rule.reach), rule)) {
        trusted(tile_area(tx, ty)).setTo(kMarked);
        alike_area |= tile_area(tx, ty);
      }
    }
  }
  // Only the things within reach of those tiles matter.
  if (!alike_area.empty()) without_things_near(trusted, alike_area, difference, largest, rule);
  return trusted;
}

// 255 where `dark` lies more than `far` grey levels off `reference` as `contradiction` tells, at
// the pixels whose brightest channel in `ref_bgr` reaches the normal capture's highlight level;
// `dark` and `reference` are the frames themselves or their means, CV_8UC3.
cv::Mat contradicting(const cv::Mat& dark, const cv::Mat& reference, const cv::Mat& ref_bgr,
                      Contradiction contradiction, int far) {
  const int clip = kNormalRule.highlight_level;
  if (contradiction == Contradiction::kInAnyChannel) {
    return (max_channel_difference(dark, reference) > far) & (channel_max(ref_bgr) >= clip);
  }
  cv::Mat shortfall;  // saturates at 0 where the dark frame lies above the reference
  cv::subtract(reference, dark, shortfall);
  std::array<cv::Mat, 3> short_channels, reference_channels;
  cv::split(shortfall, short_channels.data());
  cv::split(ref_bgr, reference_channels.data());
  cv::Mat contradicted = cv::Mat::zeros(ref_bgr.size(), CV_8UC1);
  for (int c = 0; c < 3; ++c) {
    contradicted |= (short_channels[c] > far) & (reference_channels[c] >= clip);
  }
  return contradicted;
}

// The mean of `map` over kDifferenceWindow, where the pixels that `left_out` marks, if any, count
// as 0.
cv::Mat windowed_mean(const cv::Mat& map, const cv::Mat& left_out = {}) {
  cv::Mat mean = map.clone();
  if (!left_out.empty()) mean.setTo(0, left_out);
  box_mean(mean, kDifferenceWindow);
  return mean;
}

cv::Mat smoothed_still_mask(const cv::Mat& matched_dark, const cv::Mat& ref_bgr, StillRule rule) {
  return still_mask(windowed_mean(max_channel_difference(matched_dark, ref_bgr)), ref_bgr, rule);
}

}  // namespace

void DiscardMeasures::record(exif_needed_info& debug_info) const {
  debug_info.is_discard_frame = is_discard_frame;
  debug_info.ghost_val = ghost_val;
  debug_info.global_ghost_val = global_ghost_val;
}

JudgedMask normal_binned_dark_mask(const BgrBracket& bracket, const cv::Mat& reference_luma,
                                   bool use_zsl_input, HighlightSpread spread) {
  return normal_binned_dark_mask(bracket,
                                 match_to_aligned_reference(bracket.dark, bracket.reference),
                                 reference_luma, use_zsl_input, spread);
}

JudgedMask normal_binned_dark_mask(const BgrBracket& bracket, const cv::Mat& matched_dark,
                                   const cv::Mat& reference_luma, bool use_zsl_input,
                                   HighlightSpread spread) {
  cv::Mat difference(bracket.reference.size(), CV_8UC3);
  absdiff_8UC3_neon(bracket.reference, matched_dark, difference);
  const DiscardMeasures discard =
      use_zsl_input ? run_discard_test(bracket, reference_luma, difference) : DiscardMeasures{};
  const StillRule rule = use_zsl_input ? kNormalZslRule : kNormalRule;
  const cv::Mat spread_edges = spread == HighlightSpread::kTrusted
                                   ? highlight_spread(matched_dark, bracket.reference, rule)
                                   : cv::Mat::zeros(bracket.reference.size(), CV_8UC1);
  // Compared pixel by pixel, a texture or a moving thing is a scatter of single pixels that pass
  // and fail, which lets a ghost through its holes; their neighbourhood decides together.
  const cv::Mat largest = channel_max(difference);
  const cv::Mat mean_largest = windowed_mean(largest);
  // A highlight's spread tells nothing of motion, nor does it in its neighbours' means.
  const cv::Mat judged =
      cv::countNonZero(spread_edges) > 0 ? windowed_mean(largest, spread_edges) : mean_largest;
  cv::Mat still = without_faint_motion(still_mask(judged, bracket.reference, rule) | spread_edges,
                                       judged, bracket.reference, rule);
  still |= changed_grain(still, matched_dark, bracket.reference, difference, mean_largest,
                         kChangedGrain);
  cv::Mat mask = without_dark_intruders(still, matched_dark, bracket.reference);
  close_mask(mask);
  return {mask, discard.is_discard_frame, discard};
}

JudgedMask normal_dark_mask(const BgrBracket& bracket, const cv::Mat& reference_luma,
                            cv::Size frame_size, bool use_zsl_input) {
  const JudgedMask binned = normal_binned_dark_mask(bracket, reference_luma, use_zsl_input);
  return {enlarged(binned.mask, frame_size), binned.discard_dark_frame, binned.measures};
}

cv::Mat dark_mask_against(const BinnedFrame& darker, const BinnedFrame& brighter) {
  return normal_binned_dark_mask({darker.bgr, brighter.bgr, {}}, brighter.luma(), false,
                                 HighlightSpread::kJudged)
      .mask;
}

cv::Mat dark_mask_against(const BinnedFrame& darker, const cv::Mat& matched_darker,
                          const BinnedFrame& brighter) {
  return normal_binned_dark_mask({darker.bgr, brighter.bgr, {}}, matched_darker, brighter.luma(),
                                 false, HighlightSpread::kJudged)
      .mask;
}

cv::Mat equal_exposure_mask(const cv::Mat& reference_luma, const cv::Mat& extra_luma,
                            cv::Size frame_size) {
  constexpr int kMotionDifference = 10;
  cv::Mat difference;
  cv::absdiff(extra_luma, reference_luma, difference);
  cv::Mat mask = difference < kMotionDifference;
  close_mask(mask);
  return enlarged(mask, frame_size);
}

cv::Mat bokeh_binned_dark_mask(const cv::Mat& ref_bgr, const cv::Mat& dark_bgr) {
  const cv::Mat matched_dark = match_to_reference(dark_bgr, ref_bgr);
  cv::Mat difference;
  cv::absdiff(matched_dark, ref_bgr, difference);
  const cv::Mat mean_largest = windowed_mean(channel_max(difference));
  cv::Mat mask = still_mask(mean_largest, ref_bgr, kBokehRule);
  // Only the refusals are lifted: where the reference clips, the half trust stays.
  mask.setTo(kMarked, changed_grain(mask, matched_dark, ref_bgr, difference, mean_largest,
                                    kStillBokehGrain) &
                          (mask == 0));
  return mask;
}

cv::Mat bokeh_dark_mask(const cv::Mat& ref_bgr, const cv::Mat& dark_bgr, cv::Size frame_size) {
  return enlarged(bokeh_binned_dark_mask(ref_bgr, dark_bgr), frame_size);
}

JudgedMask v2_binned_dark_mask(const BgrBracket& bracket, int discard_enable, V2Intruders intruders,
                               const cv::Mat& repainted) {
  const cv::Mat matched_dark = match_to_reference(bracket.dark, bracket.reference);
  const cv::Mat discarded =
      run_discard_test_v2(bracket, matched_dark, discard_enable >= 1, repainted);
  cv::Mat mask = smoothed_still_mask(matched_dark, bracket.reference, kV2Rule);
  close_mask(mask);
  if (!discarded.empty()) return {cv::min(mask, ~discarded), true};
  if (intruders == V2Intruders::kLeftOut)
    mask = without_dark_intruders(mask, matched_dark, bracket.reference);
  return {mask, false};
}

JudgedMask deghost_darkmasks_v2(const BgrBracket& bracket, cv::Size frame_size,
                                int discard_enable) {
  JudgedMask judged = v2_binned_dark_mask(bracket, discard_enable, V2Intruders::kTrusted);
  judged.mask = enlarged(judged.mask, frame_size);
  return judged;
}

cv::Mat get_darkmask_from_diff(const cv::Mat& ref_bgr, const cv::Mat& dark_bgr,
                               cv::Size frame_size) {
  return enlarged(
      smoothed_still_mask(match_to_reference(dark_bgr, ref_bgr), ref_bgr, kFromDiffRule),
      frame_size);
}

cv::Mat contradicts_the_highlight(const cv::Mat& matched_dark, const cv::Mat& ref_bgr,
                                  Contradiction contradiction) {
  return contradicts_the_highlight(SquareMeans(matched_dark), SquareMeans(ref_bgr), contradiction);
}

int contradiction_window(cv::Size binned) {
  // The window averages out the grain of a sea or of leaves, which moves between the exposures
  // without anything having moved. The grain spans more pixels of a larger frame: beyond kLength,
  // the window keeps the share of the frame that kWindow takes of kLength, odd, and is never
  // narrower than on a small one.
  constexpr int kWindow = 7;    // binned pixels, on a frame of kLength
  constexpr int kLength = 512;  // binned pixels, the frame's longer side
  const int length = std::max(binned.width, binned.height);
  if (length <= kLength) return kWindow;
  const int half = static_cast<int>(std::lround((kWindow * length / double(kLength) - 1) / 2));
  return std::min(2 * half + 1, SquareMeans::kLargestSide);
}

cv::Mat contradicts_the_highlight(const SquareMeans& matched_dark, const SquareMeans& reference,
                                  Contradiction contradiction) {
  constexpr int kFar = 64;             // grey levels between the means, in some channel
  constexpr int kFarAlone = kFar / 2;  // grey levels between a pixel and the reference's
  const cv::Mat& ref_bgr = reference.image();
  const int window = contradiction_window(ref_bgr.size());
  cv::Mat contradicted = contradicting(matched_dark.over(window), reference.over(window), ref_bgr,
                                       contradiction, kFar);
  // The window about a thing's outer pixels reaches over its outline, and its mean lies nearer
  // the reference: the means of a thing a little beyond kFar contradict the reference only a few
  // pixels inside the outline. Its rim, trusted, would keep what the dark frame shows there, and
  // give the repaint a witness of the sky's colour inside the thing. Within half a window of the
  // means' contradiction, a pixel that lies half as far off on its own belongs to it: the thing's
  // rim does, though the curve steps near white, and a still sky beside it does not.
  cv::Mat reach = contradicted.clone();
  dilate_square(reach, window);
  contradicted |=
      reach & contradicting(matched_dark.image(), ref_bgr, ref_bgr, contradiction, kFarAlone);
  return contradicted;
}

}  // namespace qohdr
