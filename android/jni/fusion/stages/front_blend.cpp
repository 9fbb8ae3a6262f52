#include "fusion/stages/front_blend.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "fusion/curves/curve_table.h"
#include "fusion/stages/pyramid_blend.h"
#include "fusion/statistics/thumbnails.h"
#include "gpu/cl_image_mat.h"
#include "gpu/ops/filters.h"
#include "gpu/ops/levels.h"
#include "gpu/ops/weight_maps.h"
#include "gpu/ops/weighted_add.h"
#include "image/banded_blur.h"
#include "image/clipped.h"
#include "image/frame_scale.h"
#include "image/level_curve.h"
#include "image/rising_fit.h"
#include "image/smooth_ramp.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {
namespace {

constexpr int kWeightLevel = 2;
constexpr int kLastDampedLevel = 3;
// The levels below kWeightLevel read the reference's lift from its damping, 1 / scale^2, so they
// are all damped.
static_assert(kLastDampedLevel >= kWeightLevel - 1);

CurveTable front_ramp() {
  return floored(tabulate([](int level) { return 1 - 0.02f * std::max(level - 205, 0); }));
}

CurveTable front_fall() { return floored(falling_curve(158, kSpreadOf36Levels)); }

// For each level of the reference: 255 where that level, lifted by `gain` for the blend, stays
// below white, falling smoothly to 0 as the lift carries it there.
cv::Mat_<uchar> below_white_when_lifted(float gain) {
  constexpr float kFallFrom = 235;  // lifted levels
  return to_table(
      tabulate([gain](int level) { return 255 * (1 - smooth_ramp(kFallFrom, 255, level * gain)); }),
      CV_8U);
}

// counts[m][d]: the pixels at which the middle frame has level m and the darkest frame level d.
using LevelPairs = std::vector<std::array<int, 256>>;

// Counts only the pixels where neither frame is black nor clipped in any channel, nor next to a
// pixel that is. A bright colour that a frame clips in one channel keeps its luma at one level
// there while the light goes on rising, and the darker frame's levels beside it would set that
// level far above what the darkest frame shows of any other light there; at a quarter of the size,
// a pixel at the edge of such a colour holds some of it. `dark_peak` and `middle_peak` are the
// frames' brightest channels.
LevelPairs count_unclipped_level_pairs(const cv::Mat_<uchar>& dark, const cv::Mat_<uchar>& middle,
                                       const cv::Mat_<uchar>& dark_peak,
                                       const cv::Mat_<uchar>& middle_peak) {
  constexpr int kBlack = 4;  // levels
  const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, {3, 3});
  cv::Mat_<uchar> peak;
  cv::dilate(cv::max(dark_peak, middle_peak), peak, square);
  LevelPairs counts(256, std::array<int, 256>{});
  for (int r = 0; r < dark.rows; ++r) {
    for (int c = 0; c < dark.cols; ++c) {
      const int d = dark(r, c), m = middle(r, c);
      const bool unclipped = peak(r, c) < kClippedLevel;
      if (d > kBlack && m > kBlack && unclipped) ++counts[m][d];
    }
  }
  return counts;
}

// The middle frame's levels seen often enough to have a median, rising, and for each the median
// level of the darkest frame and the pixels that it was taken over.
struct MedianLevels {
  std::vector<int> levels;
  std::vector<double> medians;
  std::vector<double> pixels;
};

MedianLevels median_darkest_levels(const LevelPairs& counts) {
  constexpr int kFewest = 16;  // pixels that give a level its median
  MedianLevels found;
  for (int m = 0; m < 256; ++m) {
    const int total = std::accumulate(counts[m].begin(), counts[m].end(), 0);
    if (total < kFewest) continue;
    int below = 0, d = 0;
    while (2 * (below + counts[m][d]) < total) below += counts[m][d++];
    found.levels.push_back(m);
    found.pixels.push_back(total);
    found.medians.push_back(d);
  }
  return found;
}

// For each level of the middle frame, the level at which the darkest frame shows the same light:
// the median of the darkest frame over the pixels where the middle frame has that level
// (count_unclipped_level_pairs), the medians pooled where they fall, each weighed by its pixels.
// They are pooled so that the median of a level that hardly occurs (a dark thing that only the
// brighter frames show) does not set every level above it. A level seen too rarely lies on the
// straight line between its neighbours' answers, takes the darkest one's below them, and above them
// keeps the brightest one's proportion; the answer never falls as the middle frame's level rises.
CurveTable darkest_level_seen_beside(const cv::Mat_<uchar>& dark, const cv::Mat_<uchar>& middle,
                                     const cv::Mat_<uchar>& dark_peak,
                                     const cv::Mat_<uchar>& middle_peak) {
  MedianLevels found =
      median_darkest_levels(count_unclipped_level_pairs(dark, middle, dark_peak, middle_peak));
  const std::vector<int>& known = found.levels;
  std::vector<double>& medians = found.medians;
  CurveTable seen;
  if (known.empty()) {
    seen.fill(0);  // nothing to compare: no pixel is judged
    return seen;
  }
  pool_falling_runs(medians, found.pixels);
  std::fill(seen.begin(), seen.begin() + known.front(), static_cast<float>(medians.front()));
  bridge_in_straight_lines(known, medians, seen);
  // Exposure scales a level: above the brightest level seen, the darkest frame shows the light in
  // the same proportion to the middle frame as there.
  for (int m = known.back() + 1; m < 256; ++m) {
    seen[m] = static_cast<float>(medians.back() * m / std::max(known.back(), 1));
  }
  return seen;
}

// Where the reference is trusted little, it cannot tell whether the darkest frame's view is
// still, and so deghosting could not either. The middle frame can where it is not clipped: the
// darkest frame must show there what the middle frame's darkest pixel nearby leads one to expect.
// A thing far darker than that moved through the darkest frame alone. Returns, from 0 to 255,
// where it did and a few pixels around; `reference_trust` is 255 where the reference is trusted.
cv::Mat moved_through_darkest_frame(const cv::Mat_<uchar>& dark, const cv::Mat_<uchar>& middle,
                                    const cv::Mat_<uchar>& reference_trust,
                                    const CurveTable& expected) {
  constexpr int kMiddleClipped = 245;  // levels
  constexpr int kReferenceTrusted = 128;
  constexpr float kMinDrop = 40;  // levels below the expected one
  const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, {3, 3});
  cv::Mat_<uchar> middle_low;
  cv::erode(middle, middle_low, square);
  cv::Mat_<uchar> moved(dark.size(), 0);
  for (int r = 0; r < dark.rows; ++r) {
    for (int c = 0; c < dark.cols; ++c) {
      const bool judged =
          reference_trust(r, c) < kReferenceTrusted && middle(r, c) < kMiddleClipped;
      if (judged && dark(r, c) + kMinDrop < expected[middle_low(r, c)]) moved(r, c) = 255;
    }
  }
  // Nothing narrower than about 20 pixels: the ripples of water or leaves in the wind, which
  // change between any two frames, are no thing to hold back.
  const cv::Mat wider = cv::getStructuringElement(cv::MORPH_RECT, {5, 5});
  cv::morphologyEx(moved, moved, cv::MORPH_OPEN, wider);
  cv::dilate(moved, moved, wider);
  cv::blur(moved, moved, {5, 5});
  return moved;
}

// The darkest frame as the blend takes it: what moved through it alone where the reference is
// trusted little is replaced by the middle frame's view, brought to the darkest frame's levels.
// Only masked out of the weights, it would still reach the fused picture through every level that
// is blurred from them. `quarters` are the first two frames of `y` at a quarter of their size, `uv`
// the frames' chroma.
SharedImage darkest_frame_without_ghosts(const SharedImages& y, const SharedImages& uv,
                                         const SharedImages& quarters,
                                         const cv::Mat_<uchar>& reference_trust) {
  const cv::Mat_<uchar> dark = quarters[0]->to_mat(), middle = quarters[1]->to_mat();
  const CurveTable expected =
      darkest_level_seen_beside(dark, middle, brightest_channel(dark, uv[0]->to_mat()),
                                brightest_channel(middle, uv[1]->to_mat()));
  const cv::Mat moved = moved_through_darkest_frame(dark, middle, reference_trust, expected);
  if (cv::countNonZero(moved) == 0) return y[0];
  cv::Mat seen_by_middle, share, repaired;
  cv::LUT(y[1]->to_mat(), to_table(expected, CV_8U), seen_by_middle);
  cv::resize(moved, share, y[0]->dims(), 0, 0, cv::INTER_LINEAR);
  share.convertTo(share, CV_32F, 1 / 255.0);
  cv::blendLinear(seen_by_middle, y[0]->to_mat(), share, 1 - share, repaired);
  return make_cli_copy(repaired);
}

// The brightest pixel of a frame's `quarter` within 7 pixels, as the quarter of a
// 2048 x 1536 frame shows the same picture: a larger frame's quarter is averaged to as many pixels
// as that frame's quarter has first. As far across its picture, its finer pixels would find small
// bright things that those coarser ones average with what lies around them, and its brighter
// frames would be trusted less over every bright area. The darkest frame would then take more of
// the weight (some 12 % more at 12 MP), the front collapse's range line would find less of a dark
// thing's undershoot, and the picture would come out darker than the same scene at 2 MP (by some
// 9 levels at 12 MP).
SharedImage brightest_nearby(const ClImage& quarter, const FrameScale& scale) {
  constexpr int kNearby = 7;  // pixels of the quarter of a 2048 x 1536 frame
  const cv::Size size = quarter.dims();
  const cv::Size shrunk = scale.shrunk(size);
  if (shrunk == size) return ocl_max_filter(quarter, kNearby);
  cv::Mat averaged, brightest;
  cv::resize(quarter.to_mat(), averaged, shrunk, 0, 0, cv::INTER_AREA);
  cv::resize(ocl_max_filter(*make_cli_copy(averaged), kNearby)->to_mat(), brightest, size, 0, 0,
             cv::INTER_LINEAR);
  return make_cli_copy(brightest);
}

// Each frame spills its own light across a dark edge against a bright background, so each puts
// the edge in a slightly different place, and blending them draws a bright rim along it. The
// brighter frames are weighed instead by their brightest pixel within about 12 pixels, at a
// quarter of their size: the background then keeps their weights right up to the edge, where the
// darkest frame, which spills least, shows it. That frame keeps its own pixels, so that a dark
// thing that moved through it alone stays too dark to be trusted where the others are bright.
// The 12 pixels are those of a 2048 x 1536 frame, and a larger one looks as far across its
// picture: nearer by, a larger frame's brighter frames would be weighed more by their own levels,
// and so trusted more where they are dark, which would lift a 12 MP picture by as much as 15
// levels. It looks there at what that frame would show (brightest_nearby()). `levels` are the
// darkest frame's quarter and then the brighter frames' brightest pixels nearby.
//
// The reference is weighed by its level as it came, but it is blended lifted by `gain`: where the
// lift carries it to white it holds nothing but white, and is trusted no more than a clipped frame.
// Trusted there, its weight, blurred across the coarser levels from a dark thing that it shows
// well, would lay its flat white over the sky around that thing: a glow along the edge.
SharedImages weigh_by_brightest_nearby(const MergeState& state, const SharedImages& levels,
                                       const SharedImages& masks, const FrameLuts& luts,
                                       float gain) {
  SharedImages trusted = masks;
  trusted.resize(levels.size());
  QO_ASSERT(trusted.back() == nullptr);  // the reference has no dark mask of its own
  trusted.back() = make_cli_like(*levels.back());
  ocl_LUT_8UC1(*levels.back(), ClImage(below_white_when_lifted(gain)), *trusted.back());
  return oclGetWeight_3s_mask_step(levels, trusted, {}, luts, state.uv_images, 1);
}

// Where a sky is so far over white that the middle frame too nears clipping it, the reference's
// sky spills a few pixels over a thin dark thing before it, a cable or a twig, and leaves it pale.
// At the two finest levels the blend weighs the reference there by these: the lower of its
// brightest pixel as it came, `as_came`, and the middle frame's, `middle`, nearby
// (kFarWhiteReach). Texture that the reference clips in spots, beside the middle frame's
// mid-tones, keeps the reference's sharper detail.
SharedImages bright_in_both_nearby(const SharedImages& as_came, const SharedImages& middle,
                                   const FrameScale& scale) {
  SharedImages brightest;
  for (int level = 0; level <= 1; ++level) {
    const int reach = scale.length(kFarWhiteReach >> level);
    brightest.push_back(ocl_brightest_nearby_in_both(*as_came[level], *middle[level], reach));
  }
  return brightest;
}

// `pyramid`, built down to some level, built on from there to `levels` levels below its source.
SharedPyramid built_on(SharedPyramid pyramid, int levels) {
  pyramid.pop_back();  // the null entry after the coarsest level
  const int built = static_cast<int>(pyramid.size()) - 1;
  QO_ASSERT(levels >= built);
  const SharedPyramid rest = oclBuildGaussianPyr(pyramid.back(), levels - built);
  pyramid.insert(pyramid.end(), rest.begin() + 1, rest.end());
  return pyramid;
}

// The levels that the fused pyramid holds from `level` on, collapsed to that level's size.
cv::Mat collapsed_from(const SharedImages& fused, int level) {
  cv::Mat collapsed = fused.back()->to_mat();
  for (int l = static_cast<int>(fused.size()) - 2; l >= level; --l) {
    const cv::Mat detail = fused[l]->to_mat();
    cv::Mat expanded;
    cv::pyrUp(collapsed, expanded, detail.size());
    collapsed = detail + expanded;
  }
  return collapsed;
}

// Where the darkest frame alone holds the light, at a quarter of the size: `held` from 0 to 1, as
// far as both brighter frames are white nearby and the darkest frame carries the weight, and the
// frames' own levels there as their weights mix them, with no blur across the picture.
struct DarkestAlone {
  cv::Mat_<float> held;
  cv::Mat_<float> weighed;
};

DarkestAlone held_by_the_darkest_frame_alone(const SharedPyramids& pyramids,
                                             const SharedPyramids& weights,
                                             const ClImage& middle_nearby,
                                             const ClImage& reference_nearby) {
  // Levels of the brighter frames as they came, brightest nearby, from which they count as white.
  constexpr float kReferenceWhiteFrom = 235, kMiddleWhiteFrom = 245, kWhite = 250;
  constexpr float kDarkestFrom = 0.5f, kDarkest = 0.9f;  // the darkest frame's share of the weight
  const cv::Mat_<uchar> reference = reference_nearby.to_mat(), middle = middle_nearby.to_mat();
  std::vector<cv::Mat_<float>> weight, level;
  for (size_t k = 0; k < weights.size(); ++k) {
    weight.emplace_back(weights[k][0]->to_mat());
    cv::Mat own;
    pyramids[k][kWeightLevel]->to_mat().convertTo(own, CV_32F);
    level.emplace_back(own);
  }
  DarkestAlone alone{cv::Mat_<float>(reference.size()), cv::Mat_<float>(reference.size())};
  for (int r = 0; r < reference.rows; ++r) {
    for (int c = 0; c < reference.cols; ++c) {
      float sum = 1e-6f, mixed = 0;
      for (size_t k = 0; k < weight.size(); ++k) {
        sum += weight[k](r, c);
        mixed += weight[k](r, c) * level[k](r, c);
      }
      alone.weighed(r, c) = mixed / sum;
      alone.held(r, c) = smooth_ramp(kReferenceWhiteFrom, kWhite, reference(r, c)) *
                         smooth_ramp(kMiddleWhiteFrom, kWhite, middle(r, c)) *
                         smooth_ramp(kDarkestFrom, kDarkest, weight[0](r, c) / sum);
    }
  }
  return alone;
}

// For each of the labelled `areas` (0 is none), the level of `levels` that a `below` share of its
// pixels lie under.
std::vector<float> levels_within_areas(double below, const cv::Mat_<int>& areas, int area_count,
                                       const cv::Mat_<float>& levels) {
  std::vector<std::vector<float>> within(area_count);
  for (int r = 0; r < areas.rows; ++r) {
    for (int c = 0; c < areas.cols; ++c) {
      if (areas(r, c) != 0) within[areas(r, c)].push_back(levels(r, c));
    }
  }
  std::vector<float> found(area_count, 0);
  for (int a = 1; a < area_count; ++a) {
    std::vector<float>& area = within[a];
    const auto nth = area.begin() + static_cast<long>(below * (area.size() - 1));
    std::nth_element(area.begin(), nth, area.end());
    found[a] = *nth;
  }
  return found;
}

// For each pixel of the labelled `areas` (0 is none), the share of its `removable` excess that
// takes `coarse` down to `ceiling`; for each area, the share that takes all but `left_over` of its
// pixels there, 0 for one that lies below it.
std::vector<float> shares_bringing_areas_to(float ceiling, double left_over,
                                            const cv::Mat_<int>& areas, int area_count,
                                            const cv::Mat_<float>& coarse,
                                            const cv::Mat_<float>& removable) {
  cv::Mat_<float> needed(areas.size(), 0);
  for (int r = 0; r < areas.rows; ++r) {
    for (int c = 0; c < areas.cols; ++c) {
      if (areas(r, c) == 0) continue;
      const float over = coarse(r, c) - ceiling;
      const float most = removable(r, c);
      needed(r, c) = over <= 0 ? 0 : most > over ? over / most : 1;
    }
  }
  return levels_within_areas(1 - left_over, areas, area_count, needed);
}

// How far the coarse levels take down a level where the darkest frame alone holds the light:
// nothing up to kKnee, then a share of the level's rise above it. What is left never falls as the
// level rises, so a light that rises into such an area goes on rising in the picture.
float lowered_near_white(float level) {
  constexpr float kKnee = 200;    // grey levels, of the coarse levels' collapse
  constexpr float kShare = 0.6f;  // of the rise above kKnee
  return kShare * std::max(level - kKnee, 0.0f);
}

// The coarse levels weigh the frames by their weights blurred across the picture, so where only
// the darkest frame holds a bright area that the lifted brighter frames clip, such as a pale sky
// above a lit cliff, they set its detail on the base that the brighter frames give the surfaces
// around it, and the area stands above the darkest frame by that difference. Far over white it is
// clipped flat, and the sky comes out white; a little over white, the collapse's range line and
// roll-off bring it back into the last levels below white, pale, its colour lost. So each such
// area is lowered, by no more than its excess over the frames' own levels as their weights mix
// them, by the larger of:
// - lowered_near_white() of the level that the darkest tenth of the area has nearby, the same
//   across the area, so that it keeps its rise; a pixel below that level, as at the area's rim,
//   takes that of its own level nearby, so that a light rising into the area goes on rising;
// - one share of its excess, the least that brings nine in ten of its pixels to kMostOverWhite.
// The levels nearby are the area's own, blurred over some 32 pixels of a 2048 x 1536 frame: the
// lowering then leaves the texture within the area as it was. Where a brighter frame holds the
// light nothing changes, so the blur still keeps a dark edge free of a rim.
void hold_what_only_the_darkest_frame_holds(
    const SharedImages& fused, const SharedPyramids& pyramids, const SharedPyramids& weights,
    const ClImage& middle_nearby, const ClImage& reference_nearby, const FrameScale& scale) {
  constexpr float kMostOverWhite = 285;  // grey levels, of the coarse levels' collapse
  constexpr double kLeftOver = 0.1;      // of an area's pixels, that may stay above it
  constexpr double kDarkestShare = 0.1;  // of an area's pixels, that set its lowering
  constexpr float kMostlyHeld = 0.5f;    // from which a pixel belongs to an area
  constexpr int kNearby = 8;             // pixels of the quarter of a 2048 x 1536 frame
  DarkestAlone alone =
      held_by_the_darkest_frame_alone(pyramids, weights, middle_nearby, reference_nearby);
  cv::Mat_<int> areas;
  const int area_count = cv::connectedComponents(alone.held > kMostlyHeld, areas, 8, CV_32S);
  if (area_count <= 1) return;
  const cv::Mat_<float> coarse = collapsed_from(fused, kWeightLevel);
  const cv::Mat_<float> excess = cv::max(coarse - alone.weighed, 0);
  const std::vector<float> shares = shares_bringing_areas_to(
      kMostOverWhite, kLeftOver, areas, area_count, coarse, alone.held.mul(excess));
  const double sigma = scale.length(kNearby);
  cv::Mat_<float> nearby = gaussian_blur_in_bands(alone.held.mul(coarse), sigma);
  nearby /= cv::max(gaussian_blur_in_bands(alone.held, sigma), 1e-3f);
  const std::vector<float> darkest = levels_within_areas(kDarkestShare, areas, area_count, nearby);
  cv::Mat_<float> share(areas.size()), area_level(areas.size());
  for (int r = 0; r < areas.rows; ++r) {
    for (int c = 0; c < areas.cols; ++c) {
      share(r, c) = shares[areas(r, c)];
      area_level(r, c) = darkest[areas(r, c)];
    }
  }
  // An area's rim is held in part, and takes the area's share and level.
  const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, {5, 5});
  cv::dilate(share, share, square);
  cv::dilate(area_level, area_level, square);
  cv::blur(alone.held, alone.held, {5, 5});
  cv::Mat_<float> lowered(coarse.size());
  for (int r = 0; r < coarse.rows; ++r) {
    for (int c = 0; c < coarse.cols; ++c) {
      const float level = std::min(nearby(r, c), area_level(r, c));
      const float most = std::max(share(r, c) * excess(r, c), lowered_near_white(level));
      lowered(r, c) = alone.held(r, c) * std::min(most, excess(r, c));
    }
  }
  ClImageMat level(*fused[kWeightLevel]);
  level -= lowered;
}

}  // namespace

FrontBlend blend_front_frames(const MergeState& state, const SharedImages& masks,
                              const FrameLuts& luts, float lighten_level,
                              DarkestFramesHighlights highlights) {
  QO_ASSERT(state.pyr_levels >= kWeightLevel);
  const SharedImages& y = state.y_images;
  const float gain = 1 + lighten_level;  // of the reference, in the blend
  // The darkest frame is judged at a quarter of its size; its pyramid goes on from there only if
  // it is kept as it came.
  const SharedPyramid dark_to_quarter = oclBuildGaussianPyr(y[0], kWeightLevel);
  const SharedPyramid middle = oclBuildGaussianPyr(y[1], state.pyr_levels);
  // The reference is weighed as it came, not as it is lifted for the blend.
  const SharedImage reference_half = std::make_shared<ClImage>(ocl_reduced(*y[2]));
  const SharedImage reference_quarter = std::make_shared<ClImage>(ocl_reduced(*reference_half));
  cv::Mat_<uchar> reference_trust;
  cv::LUT(reference_quarter->to_mat(), below_white_when_lifted(gain), reference_trust);
  const SharedImage dark = darkest_frame_without_ghosts(
      y, state.uv_images, {dark_to_quarter[kWeightLevel], middle[kWeightLevel]}, reference_trust);
  const SharedImage lifted = make_cli_like(*y[2]);
  ocl_scale_sat(*y[2], *lifted, gain);
  const SharedPyramids pyramids = {dark == y[0] ? built_on(dark_to_quarter, state.pyr_levels)
                                                : oclBuildGaussianPyr(dark, state.pyr_levels),
                                   middle, oclBuildGaussianPyr(lifted, state.pyr_levels)};
  const FrameScale frame_scale(y[0]->dims());
  const SharedImage middle_nearby = brightest_nearby(*pyramids[1][kWeightLevel], frame_scale);
  const SharedImage reference_nearby = brightest_nearby(*reference_quarter, frame_scale);
  const SharedImages weights = weigh_by_brightest_nearby(
      state, {pyramids[0][kWeightLevel], middle_nearby, reference_nearby}, masks, luts, gain);
  const SharedPyramids weight_pyramids =
      gaussian_pyramids(weights, state.pyr_levels - kWeightLevel);

  HDR_PRINT("-------Begin front camera pyr -------\n");
  const ClImage W_FRONT_RAMP = make_lut(front_ramp());
  const ClImage W_FRONT_FALL = make_lut(front_fall());
  // The two finest levels read the reference's texture from it as it came where the lift clips it.
  const SharedImages reference_as_came = {y[2], reference_half, reference_quarter};
  const SharedImages reference_brightest =
      bright_in_both_nearby(reference_as_came, middle, frame_scale);
  const float scale_low = std::sqrt(1 / gain);
  const auto blend_level = [&](int level, ClImage& fused) {
    const float scale = level <= kLastDampedLevel ? scale_low : 1;
    if (level < kWeightLevel) {
      ocl_Laplace_weighted_add_3s_front(level, pyramids, reference_as_came, reference_brightest,
                                        fused, luts, W_FRONT_RAMP, W_FRONT_FALL, scale);
    } else {
      ocl_Laplace_weighted_add_3s_front_uplayer(level, pyramids, fused, luts, weight_pyramids,
                                                kWeightLevel, scale);
    }
  };
  SharedImages fused = blend_levels(pyramids[0], 0, blend_level);
  if (highlights == DarkestFramesHighlights::kHeldNearWhite) {
    hold_what_only_the_darkest_frame_holds(fused, pyramids, weight_pyramids, *middle_nearby,
                                           *reference_nearby, frame_scale);
  }
  return {fused, {pyramids[0][1], pyramids[1][1], reference_half}, pyramids[0], weights};
}

}  // namespace qohdr
