#include "deghost/dark_repaint.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <span>
#include <utility>
#include <vector>

#include "deghost/channels.h"
#include "deghost/clipped_tails.h"
#include "deghost/grid_stretch.h"
#include "deghost/map_filters.h"
#include "deghost/moved_lights.h"
#include "deghost/repaint_grain.h"
#include "deghost/repair.h"
#include "deghost/side_by_side.h"
#include "deghost/square_means.h"
#include "deghost/tone_curves.h"
#include "deghost/weight_ramp.h"
#include "gpu/ops/color.h"
#include "image/cell_map.h"
#include "image/clipped.h"
#include "image/resized.h"
#include "neon/nv12.h"
#include "support/check.h"
#include "support/log.h"
#include "support/thread_pool.h"

namespace qohdr {
namespace {

// The reference's darkest channel from which the white fill starts to take over from the repaint's
// own tones; it takes over wholly at kNearWhiteLevel.
constexpr int kWhiteFillFrom = kClippedLevel;

// Pixels of the frame's luma along a side of the smallest cell of the local tone's grid.
constexpr int kSmallestCell = 2 * kBinning;

// The mask takes a moved thing's outline for still where the outline is not darker than the
// reference in every channel, and a dark outline would stay where the thing was. So things of some
// size reach one binned pixel beyond the mask's edge; the grain of a texture does not.
cv::Mat with_outlines(const cv::Mat& moved) {
  constexpr int kLeastThing = 5;  // binned pixels, the side of a square that fits into a thing
  cv::Mat things = moved.clone();
  erode_square(things, kLeastThing);
  dilate_square(things, kLeastThing + 2);
  return moved | things;
}

// One binned pixel around the `moved` pixels that the dark frame shows darker than the reference
// in its tones, in every channel, before the reference's white: a thing's own pixels, before a sky
// whose tone the repaint must meet. At the edge of the moved pixels the repaint takes the
// replacement only in part, and where a part of a thing is too thin to have an outline of its own,
// such as a sliver that the alignment cut from it, a dark speck would remain in the sky.
// `reference_darkest` is the reference's darkest channel.
cv::Mat dark_rims(const cv::Mat& moved, const cv::Mat& dark, const cv::Mat& reference,
                  const cv::Mat& reference_darkest, const ToneCurves& curves) {
  constexpr int kDarker = 24;  // grey levels below the reference's tone, in every channel
  const cv::Mat darker = mark_pixels(
      [&curves](const cv::Vec3b& own, const cv::Vec3b& seen) {
        for (int c = 0; c < 3; ++c) {
          if (own[c] + kDarker >= curves[c].data[seen[c]]) return false;
        }
        return true;
      },
      dark, reference);
  cv::Mat around = moved & darker;
  dilate_square(around, 3);
  return around & ~moved & (reference_darkest >= kWhiteFillFrom);
}

// The pixels of a map of `size` that `place` (CV_8UC1, not 0 where it lies, of any size stretched
// over the same frame) covers by half or more.
cv::Mat mostly_covered(const cv::Mat& place, cv::Size size) {
  const cv::Mat marked = place != 0;
  if (marked.size() == size) return marked;
  cv::Mat cover;
  cv::resize(marked, cover, size, 0, 0,
             place.cols > size.width ? cv::INTER_AREA : cv::INTER_LINEAR);
  return cover >= (kMarked + 1) / 2;
}

// The grid of the local tone. The error that it carries is smooth, and is measured on cells of
// 8 x 8 luma pixels or more; larger frames have larger cells, so that the grid and its cost keep
// their size.
struct ToneGrid {
  int cell;        // pixels of the frame's luma, the side of a cell
  cv::Size cells;  // along each side
};

// The grid of the local tone over binned frames of `binned` size.
ToneGrid tone_grid(cv::Size binned) {
  constexpr int kMostCells = 256;  // along the grid's longer side, from cells of 8 x 8 pixels on
  int cell = kSmallestCell;
  while (std::max(binned.width, binned.height) * kBinning > kMostCells * cell) cell *= 2;
  return {cell, binned / (cell / kBinning)};
}

// `image` averaged onto a grid of `grid` cells.
cv::Mat on_grid(const cv::Mat& image, cv::Size grid) {
  return resized(image, grid, cv::INTER_AREA);
}

// A mask (CV_8UC1) as weights (CV_32FC1) from 0 to 1.
cv::Mat as_weight(const cv::Mat& mask) {
  cv::Mat weight;
  mask.convertTo(weight, CV_32F, 1.0 / kMarked);
  return weight;
}

// The means on the local tone's grid, as the local tone reads its values. The outlines and rims
// keep a thing's own pixels a binned pixel or more inside the `moved` pixels' edge (CV_8UC1,
// binned), so a cell of the smallest size, 2 x 2 binned pixels, that holds still pixels holds
// little or none of the thing, and its mean is that of all its pixels. A larger cell of a larger
// frame may hold still pixels and the thing's dark ones side by side: its mean would carry the
// thing's darkness into the tone around the hole, a rim of dark cells about the repaint. So it
// leaves the moved pixels out, and gives 0 where it holds nothing else. The still pixels' weights
// and their share of each cell are the same for every image of a size: each is taken once, by the
// first mean that needs it, as the error and the white fill take their means side by side.
class MeansOnGrid {
 public:
  MeansOnGrid(const cv::Mat& moved, const ToneGrid& grid) : moved_(moved), grid_(grid) {}

  const ToneGrid& grid() const { return grid_; }

  // `image` (CV_32FC1 at the binned size, or CV_32FC2 at half of it) averaged onto the grid.
  cv::Mat of(const cv::Mat& image) const {
    if (grid_.cell == kSmallestCell) return on_grid(image, grid_.cells);
    const auto& [weight, share] = still_at(image.size());
    std::vector<cv::Mat> planes;
    cv::split(image, planes);
    for (cv::Mat& plane : planes) plane = on_grid(plane.mul(weight), grid_.cells) / share;
    cv::Mat mean;
    cv::merge(planes, mean);
    return mean;
  }

 private:
  struct Still {
    cv::Mat weight;  // CV_32FC1, 0 to 1, of the image's size
    cv::Mat share;   // CV_32FC1 on the grid, of each cell, no less than a small epsilon
  };

  // At the binned size, or at half of it.
  const Still& still_at(cv::Size size) const {
    const int k = size == moved_.size() ? 0 : 1;
    QO_ASSERT(k == 0 || size == cv::Size(moved_.cols / 2, moved_.rows / 2));
    std::call_once(taken_[k], [&] {
      Still& still = still_[k];
      still.weight = k == 0 ? as_weight(~moved_) : on_grid(still_at(moved_.size()).weight, size);
      still.share = cv::max(on_grid(still.weight, grid_.cells), 1e-6f);
    });
    return still_[k];
  }

  cv::Mat moved_;
  ToneGrid grid_;
  mutable std::array<std::once_flag, 2> taken_;
  mutable std::array<Still, 2> still_;
};

using Sums = cv::Vec4f;  // the weighted values and the weight

// Weighted sums of values, each level half the size of the one below, from the pixels' own up to a
// level whose smaller side is a few pixels.
using SumsPyramid = std::vector<cv::Mat_<Sums>>;

// The pyramid of weighted sums of `values` (CV_32FC3) under `weight` (CV_32FC1).
SumsPyramid sums_pyramid(const cv::Mat& values, const cv::Mat& weight) {
  constexpr int kTopSide = 4;  // pixels: the pyramid halves while its smaller side exceeds it
  cv::Mat_<Sums> sums(values.size());
  for (int y = 0; y < values.rows; ++y) {
    const cv::Vec3f* value = values.ptr<cv::Vec3f>(y);
    const float* w = weight.ptr<float>(y);
    Sums* out = sums[y];
    for (int x = 0; x < values.cols; ++x)
      out[x] = {value[x][0] * w[x], value[x][1] * w[x], value[x][2] * w[x], w[x]};
  }
  SumsPyramid levels{sums};
  while (std::min(levels.back().cols, levels.back().rows) > kTopSide) {
    const cv::Size half((levels.back().cols + 1) / 2, (levels.back().rows + 1) / 2);
    cv::Mat_<Sums> smaller;
    cv::resize(levels.back(), smaller, half, 0, 0, cv::INTER_AREA);
    levels.push_back(smaller);
  }
  return levels;
}

// The local mean of the `levels` of weighted sums near each pixel, added to `sum` (CV_32FC3) by
// `share` (CV_32FC1). The pyramid is filled from the top down: where a level holds less than
// `kEnough` of a pixel's weight, the level above makes up the rest, so the mean reaches as far as
// it must and no further. Where no level holds any weight, nothing is added.
void add_local_mean(SumsPyramid levels, const cv::Mat& share, cv::Mat& sum) {
  constexpr float kEnough = 0.25f;  // of a pixel's weight, from which a level answers alone
  // Above the top stands the mean over all weighted pixels, if any are left.
  const cv::Scalar total = cv::sum(levels.back());
  cv::Mat_<Sums> above(levels.back().size(), Sums::all(0));
  if (total[3] > 0) {
    above = Sums(total[0], total[1], total[2], total[3]) * (1.0f / static_cast<float>(total[3]));
  }
  for (int i = static_cast<int>(levels.size()) - 1; i >= 0; --i) {
    cv::Mat_<Sums>& level = levels[i];
    if (above.size() != level.size()) {
      cv::Mat_<Sums> stretched;
      cv::resize(above, stretched, level.size(), 0, 0, cv::INTER_LINEAR);
      above = stretched;
    }
    for (int y = 0; y < level.rows; ++y) {
      Sums* own = level[y];
      const Sums* up = above[y];
      for (int x = 0; x < level.cols; ++x) {
        const float missing = kEnough - own[x][3];
        if (missing > 0 && up[x][3] > 0) own[x] += up[x] * (missing / up[x][3]);
      }
    }
    above = level;
  }
  for (int y = 0; y < sum.rows; ++y) {
    const Sums* own = levels[0][y];
    const float* part = share.ptr<float>(y);
    cv::Vec3f* out = sum.ptr<cv::Vec3f>(y);
    for (int x = 0; x < sum.cols; ++x) {
      if (part[x] == 0) continue;
      const float scale = part[x] / std::max(own[x][3], 1e-6f);
      out[x] += cv::Vec3f(own[x][0], own[x][1], own[x][2]) * scale;
    }
  }
}

// The mean of `values` (CV_32FC3) under `weight` (CV_32FC1, 0 to 1) near each pixel, added to
// `sum` (CV_32FC3) by `share` (CV_32FC1). `weight` holds some weight.
void add_local_mean(const cv::Mat& values, const cv::Mat& weight, const cv::Mat& share,
                    cv::Mat& sum) {
  add_local_mean(sums_pyramid(values, weight), share, sum);
}

// The mean of `error` (CV_32FC3) near each `target` pixel over the `source` pixels (CV_32FC1
// weights) whose reference level (`level`, CV_8UC1) is alike: a local mean for each of a few bands
// of levels, mixed by how near each pixel's own level lies to the bands'. 0 elsewhere. The
// `near_source` part of `source` (CV_32FC1, no more than it) speaks of the luma only near the
// target; of the chroma, all speak from as far as they must.
cv::Mat banded_local_mean(const cv::Mat& error, const cv::Mat& source, const cv::Mat& level,
                          const cv::Mat& target, int lowest, const cv::Mat& near_source) {
  constexpr int kBandWidth = 8;  // levels between the centres of neighbouring bands
  // Levels of the pyramid above the grid, within which the near source speaks: blocks of 8 cells.
  constexpr int kNearLevels = 3;
  double least = 0, most = 0;
  cv::minMaxLoc(level, &least, &most, nullptr, nullptr, target);
  struct Band {
    int centre;
    cv::Mat sum = {};    // of its mean, by each pixel's share in it
    cv::Mat share = {};  // of each target pixel
  };
  std::vector<Band> bands;
  for (int centre = lowest; centre < 255 + kBandWidth; centre += kBandWidth)
    if (centre + kBandWidth > least && centre - kBandWidth < most) bands.push_back({centre});
  const cv::Mat far_source = source - near_source;
  // The bands are apart, and their means are taken side by side.
  {
    TaskGroup tasks;
    for (Band& band : bands)
      tasks.run([&error, &source, &near_source, &far_source, &level, &target, &band] {
        // A triangle of width 2 * kBandWidth about the centre.
        cv::Mat_<float> triangle(1, 256);
        for (int l = 0; l < 256; ++l)
          triangle(l) =
              std::max(0.0f, 1.0f - std::abs(l - band.centre) / static_cast<float>(kBandWidth));
        cv::Mat membership;
        cv::LUT(level, triangle, membership);
        const cv::Mat band_source = source.mul(membership);
        if (cv::sum(band_source)[0] < 1) return;
        band.share = cv::Mat::zeros(level.size(), CV_32F);
        membership.copyTo(band.share, target);
        band.sum = cv::Mat::zeros(error.size(), CV_32FC3);
        SumsPyramid levels = sums_pyramid(error, band_source);
        // Where the band holds no near source, all of it speaks from afar, and the luma's mean is
        // the one of all its source.
        if (cv::countNonZero(near_source.mul(membership)) == 0) {
          add_local_mean(std::move(levels), band.share, band.sum);
          return;
        }
        // The luma's mean: the levels up to blocks of kNearLevels hold all the band's source, as
        // the whole mean's do, and those above its far source alone. The whole mean fills its
        // levels in place, so the luma's takes copies of those that it shares.
        SumsPyramid near_levels = sums_pyramid(error, far_source.mul(membership));
        for (size_t i = 0; i <= kNearLevels && i < levels.size(); ++i)
          near_levels[i] = levels[i].clone();
        add_local_mean(std::move(levels), band.share, band.sum);
        cv::Mat near_sum = cv::Mat::zeros(error.size(), CV_32FC3);
        add_local_mean(std::move(near_levels), band.share, near_sum);
        const int luma_from_near[] = {0, 0};
        cv::mixChannels(&near_sum, 1, &band.sum, 1, luma_from_near, 1);
      });
    tasks.wait(true);
  }
  cv::Mat sum = cv::Mat::zeros(error.size(), CV_32FC3);
  cv::Mat total = cv::Mat::zeros(error.size(), CV_32F);
  for (const Band& band : bands) {
    if (band.sum.empty()) continue;
    sum += band.sum;
    total += band.share;
  }
  std::vector<cv::Mat> planes;
  cv::split(sum, planes);
  for (cv::Mat& plane : planes) plane /= cv::max(total, 1e-3f);
  cv::merge(planes, sum);
  return sum;
}

// Where the reference is white, its grain is all that the curve can turn into a sky, and its
// levels hold no band of their own: the prediction would show a mottled patch, paler or greyer
// than the sky around it. There the dark frame's own still pixels nearby, whose reference is
// white too, fill the hole, as smooth as the sky that they show.
struct WhiteFill {
  cv::Mat luma;    // CV_32FC1 on the grid of the local tone
  cv::Mat chroma;  // CV_32FC2 on that grid
  cv::Mat weight;  // CV_32FC1 on that grid, 0 to 1; empty where no still white pixel serves
};

// The share (CV_32FC1, 0 to 1) of the repaint that the white fill takes, by the reference's darkest
// channel `reference_darkest`.
cv::Mat white_share(const cv::Mat& reference_darkest) {
  cv::Mat white;
  reference_darkest.convertTo(
      white, CV_32F, 1.0 / (kNearWhiteLevel - kWhiteFillFrom),
      -kWhiteFillFrom / static_cast<double>(kNearWhiteLevel - kWhiteFillFrom));
  return cv::min(cv::max(white, 0.0f), 1.0f);
}

// The fill near the cells of `grid_target` (CV_8UC1 on the local tone's grid, that of `means`)
// from the `source` pixels (CV_8UC1, binned) whose reference is white, none of the moved ones,
// by the reference's darkest channel `reference_darkest`. The fill takes over wholly where the
// reference is near white; `grid_white` is its share, white_share() on the grid.
WhiteFill white_fill(const Burst& burst, const cv::Mat& reference_darkest,
                     const cv::Mat& grid_white, const cv::Mat& source, const cv::Mat& grid_target,
                     const MeansOnGrid& means) {
  const ToneGrid& grid = means.grid();
  const cv::Mat white_source = source & (reference_darkest >= kNearWhiteLevel);
  if (cv::countNonZero(white_source) == 0) return {};
  const cv::Mat& dark = burst.binned[0].nv12;
  cv::Mat luma_values, chroma_values;
  nv12_luma(dark).convertTo(luma_values, CV_32F);
  nv12_chroma(dark).convertTo(chroma_values, CV_32F);
  cv::Mat values;
  cv::merge(std::vector<cv::Mat>{means.of(luma_values), means.of(chroma_values)}, values);
  const cv::Mat fill_source = as_weight(on_grid(white_source, grid.cells));
  // The fill reaches one cell beyond the moved pixels, so that stretching it meets no zeros.
  cv::Mat reach = grid_target > 0;
  dilate_square(reach, 3);
  const cv::Mat near_target = as_weight(reach);
  cv::Mat fill = cv::Mat::zeros(grid.cells, CV_32FC3);
  add_local_mean(values, fill_source, near_target, fill);
  WhiteFill result;
  result.weight = grid_white.mul(near_target);
  std::vector<cv::Mat> fill_planes;
  cv::split(fill, fill_planes);
  result.luma = fill_planes[0];
  cv::merge(std::vector<cv::Mat>{fill_planes[1], fill_planes[2]}, result.chroma);
  return result;
}

// `own` less `predicted` (planes of binned NV12 frames, luma or chroma), averaged onto the local
// tone's grid by `means`.
cv::Mat difference_on_grid(const cv::Mat& own, const cv::Mat& predicted, const MeansOnGrid& means) {
  cv::Mat difference;
  cv::subtract(own, predicted, difference, cv::noArray(), CV_32F);
  return means.of(difference);
}

// The error of the `predicted` dark frame (binned NV12, as `dark`) on the local tone's grid, as
// a CV_32FC3 of luma, u and v, averaged by `means`. The luma's and the chroma's are found side by
// side. Where the reference is white in every channel, the curves give it the hue of everything
// that clipped, and the fill takes over (`grid_white`, its share): that hue error is the fill's to
// mend. Passed on to the levels just below, which share its band and whose hue a channel of the
// reference still holds, it would tint their repaint. The luma error of a sky graded across the
// white runs on, and is kept.
cv::Mat error_on_grid(const cv::Mat& dark, const cv::Mat& predicted, const MeansOnGrid& means,
                      const cv::Mat& grid_white) {
  std::vector<cv::Mat> error_planes(3);
  run_each_side_by_side(
      [&] { error_planes[0] = difference_on_grid(nv12_luma(dark), nv12_luma(predicted), means); },
      [&] {
        std::vector<cv::Mat> hue;
        cv::split(difference_on_grid(nv12_chroma(dark), nv12_chroma(predicted), means), hue);
        const cv::Mat hue_kept = 1.0f - grid_white;
        for (int c = 0; c < 2; ++c) error_planes[c + 1] = hue[c].mul(hue_kept);
      });
  cv::Mat error;
  cv::merge(error_planes, error);
  return error;
}

// `plane` of the prediction within `box`, corrected by `correction` and then moved towards `fill`
// by `fill_weight`, unless that is empty; all three on the local tone's grid, of cells of `scale`
// pixels of the plane.
void correct_plane(cv::Mat& plane, const cv::Mat& correction, const cv::Mat& fill,
                   const cv::Mat& fill_weight, int scale, cv::Rect box) {
  add_stretched(plane, correction, scale, box);
  if (!fill_weight.empty()) blend_stretched(plane, fill, fill_weight, scale, box);
}

// The curve is one for the whole picture, and near white, where a few levels of the reference
// hold much of the dark frame's range, it may miss a sky by tens of levels: the repaint would show
// as a flat patch in a graded sky. So where the dark frame moved, the prediction's error in its
// still pixels nearby, where the reference shows a like level, is taken away from it.
// `reference_darkest` is the reference's darkest channel; `known` may hold the dark frame matched
// to the reference and the reference's means.
GpuFrame corrected_locally(const Burst& burst, GpuFrame prediction, const cv::Mat& mask,
                           const cv::Mat& moved, const cv::Mat& reference_darkest,
                           const KnownOfTheDarkFrame& known) {
  constexpr int kBright = 230;     // from this level in any channel of the reference
  constexpr int kBandsFrom = 160;  // the reference luma of the darkest band
  const cv::Mat& reference_bgr = burst.binned[1].bgr;
  const cv::Mat bright = channel_max(reference_bgr) >= kBright;
  const cv::Mat target = moved & bright;
  if (cv::countNonZero(target) == 0) return prediction;
  // A witness of the error shows what the reference shows. Where the reference clips, the mask may
  // trust the dark frame whatever it shows there, such as the ground where a thing stood, far off
  // the clip: the error there is the thing's, not the curve's, and a band with few witnesses gives
  // it at full strength to every repainted pixel at its level, however far.
  const cv::Mat matched = known.matched.empty()
                              ? match_to_aligned_reference(burst.binned[0].bgr, reference_bgr)
                              : known.matched;
  QO_ASSERT(known.reference_means == nullptr ||
            known.reference_means->image().data == reference_bgr.data);
  const cv::Mat contradicted =
      known.reference_means == nullptr
          ? contradicts_the_highlight(matched, reference_bgr)
          : contradicts_the_highlight(SquareMeans(matched), *known.reference_means);
  const cv::Mat source = bright & ~moved & ~contradicted & (mask >= kMarked / 2);
  if (cv::countNonZero(source) == 0) return prediction;

  // The error is measured on the grid of the local tone, luma, u and v together.
  const cv::Mat& dark = burst.binned[0].nv12;
  const ToneGrid grid = tone_grid(nv12_luma(dark).size());
  // The prediction is binned while the maps that need none are made.
  cv::Mat predicted;
  TaskGroup binning;
  binning.run([&predicted, &prediction] { predicted = binned_nv12_by_4(prediction); });
  // Only where the bright pixels moved, by their share of each cell: elsewhere the curve serves.
  const cv::Mat grid_target = on_grid(target, grid.cells);
  const cv::Mat target_share = as_weight(grid_target);
  const cv::Mat grid_white = on_grid(white_share(reference_darkest), grid.cells);
  // The fill and the levels need no prediction either.
  const MeansOnGrid means(moved, grid);
  WhiteFill fill;
  TaskGroup filling;
  filling.run(
      [&] { fill = white_fill(burst, reference_darkest, grid_white, source, grid_target, means); });
  const cv::Mat level = on_grid(burst.binned[1].luma(), grid.cells);
  const cv::Mat grid_source = as_weight(on_grid(source, grid.cells));
  // A witness that the reference shows white in every channel tells only how far its own thing lay
  // beyond the clip. Beside a sky graded across the white, that is the sky's; but inside a large
  // thing that the reference clips, whose own pixels all moved, the nearest white lies across the
  // thing's edge on something else, such as a petal beside a sheet of paper, and its error would
  // lift the whole thing. So white witnesses speak of the luma only near the repainted pixels,
  // from the level at which the white fill starts: the few at a white thing's rim would speak for
  // it from afar. Their hue error is the fill's, and error_on_grid() drops it: of the hue they
  // speak from afar, for no error. Without them, the few other witnesses on the rim of a pale thing
  // before a white sky, which show the sky's hue, would give it to the whole thing.
  const cv::Mat grid_white_source =
      as_weight(on_grid(source & (reference_darkest >= kWhiteFillFrom), grid.cells));
  binning.wait(true);

  std::vector<cv::Mat> planes;
  cv::split(banded_local_mean(error_on_grid(dark, predicted, means, grid_white), grid_source, level,
                              grid_target > 0, kBandsFrom, grid_white_source),
            planes);
  for (cv::Mat& plane : planes) plane = plane.mul(target_share);
  cv::Mat uv_correction;
  cv::merge(std::vector<cv::Mat>{planes[1], planes[2]}, uv_correction);
  filling.wait(true);

  // Only the box around the moved bright pixels is corrected, in place: the repair takes nothing
  // beyond. The luma and the chroma are corrected side by side.
  MappedMat luma(*prediction.y);
  MappedMat chroma(*prediction.uv);
  const cv::Rect box = cv::boundingRect(target) + cv::Point(-1, -1) + cv::Size(2, 2);
  const cv::Rect luma_box =
      cv::Rect(box.tl() * kBinning, box.br() * kBinning) & cv::Rect(cv::Point(), luma.size());
  const cv::Rect chroma_box(luma_box.x / 2, luma_box.y / 2, luma_box.width / 2,
                            luma_box.height / 2);
  run_each_side_by_side(
      [&] { correct_plane(luma, planes[0], fill.luma, fill.weight, grid.cell, luma_box); },
      [&] {
        correct_plane(chroma, uv_correction, fill.chroma, fill.weight, grid.cell / 2, chroma_box);
      });
  return prediction;
}

constexpr int kEnoughClipped = 16;  // clipped still pixels from which a cell's share stands alone
constexpr float kWholeStepWeight = 0.05f;  // of a cell's, where the whole step stands

// Of each channel of the darkening `curves`, the tone of the level below the clip.
std::array<int, 3> tones_below_the_clip(const ToneCurves& curves) {
  std::array<int, 3> below{};
  for (int c = 0; c < 3; ++c) below[c] = curves[c].data[kDarkeningClip - 1];
  return below;
}

// Whether some clipped level of a channel of `curves` steps above its tone `below` the clip.
bool steps_above(const ToneCurves& curves, const std::array<int, 3>& below) {
  bool stepped = false;
  for (int c = 0; c < 3; ++c) {
    for (int level = kDarkeningClip; level < 256; ++level) {
      stepped |= curves[c].data[level] > below[c];
    }
  }
  return stepped;
}

// 255 on each of the tails' `cells` of kTailCell pixels that holds a pixel that `still` (CV_8UC1,
// binned) marks, else 0.
cv::Mat cells_holding(const cv::Mat& still, cv::Size cells) {
  cv::Mat seen = cv::Mat::zeros(cells, CV_8UC1);
  for (int y = 0; y < still.rows; ++y) {
    const uint8_t* kept = still.ptr(y);
    uint8_t* row = seen.ptr(std::min(y * kBinning / kTailCell, cells.height - 1));
    for (int x = 0; x < still.cols; ++x)
      if (kept[x]) row[std::min(x * kBinning / kTailCell, cells.width - 1)] = kMarked;
  }
  return seen;
}

// Of one channel, each cell's share of the clipped step and the weight of its vote in the spread.
struct ShareVotes {
  cv::Mat share;   // CV_32FC3 on the cells, in the first channel, as add_local_mean() takes values
  cv::Mat weight;  // CV_32FC1 on the cells; 0 where the cell holds no clipped still pixel
};

// The votes of the cells' `tails` in channel `c`, whose tone below the clip is `below`.
ShareVotes share_votes(const ClippedTails& tails, int c, int below) {
  ShareVotes votes{cv::Mat::zeros(tails.cells, CV_32FC3), cv::Mat::zeros(tails.cells, CV_32FC1)};
  for (int row = 0; row < tails.cells.height; ++row) {
    for (int cell = 0; cell < tails.cells.width; ++cell) {
      const auto [clipped, rises, sum] = tails(row, cell)[c];
      if (clipped == 0 || rises <= 0) continue;
      // The mean of the dark frame's brightest `clipped` levels.
      const double tail = static_cast<double>(sum) / clipped;
      const double rise = static_cast<double>(rises) / clipped;
      const float share = static_cast<float>(std::clamp((tail - below) / rise, 0.0, 1.0));
      const float own = std::min(1.0f, static_cast<float>(clipped) / kEnoughClipped);
      votes.weight.at<float>(row, cell) = own + kWholeStepWeight;
      votes.share.at<cv::Vec3f>(row, cell)[0] =
          (own * share + kWholeStepWeight) / (own + kWholeStepWeight);
    }
  }
  return votes;
}

// The channel's share on the cells, spread from their `votes`, as
// ocl_yuv_bgr_lut_clipped_share_yuv() takes it (CV_8UC1, 255 for the whole step). The cells that
// `seen` marks and that hold no clipped pixel of the channel vote, weakly, for the whole step; the
// votes are changed so.
cv::Mat spread_share(ShareVotes& votes, const cv::Mat& seen) {
  const cv::Mat none = (votes.weight == 0) & seen;
  votes.weight.setTo(kWholeStepWeight, none);
  votes.share.setTo(cv::Scalar(1, 0, 0), none);
  const cv::Size cells = votes.share.size();
  cv::Mat sum = cv::Mat::zeros(cells, CV_32FC3);
  add_local_mean(votes.share, votes.weight, cv::Mat::ones(cells, CV_32FC1), sum);
  cv::Mat plane;
  cv::extractChannel(sum, plane, 0);
  cv::Mat spread;
  plane.convertTo(spread, CV_8U, 255);
  return spread;
}

// The darkening curves give every clipped level of a channel the tone in which the dark frame sees
// the picture's clipped pixels, mostly its skies and white things. Where the reference's grain
// clips only some pixels of a wall or of water, the dark frame sees those pixels little above their
// neighbours, and that tone would come out at them alone: a pale net over the repaint. Pixel by
// pixel the two frames cannot tell such a pixel from a glint, least of all in water that moved
// between them; their shares can. Where the reference clips a share q of a channel's still pixels
// in a cell, the clipped ones are taken to be what the dark frame shows brightest there: the mean
// of its top q of those pixels. That keeps a glint at the dark frame's level, as bright as the
// glints that it shows nearby, and puts grain that only noise clipped a little above the level
// below the clip. Each channel's share of the step (0 to 1) is spread from its cells as far as
// add_local_mean() must reach for enough clipped pixels; where few are near, the whole step
// stands, and where the mask trusts nothing, the cells around speak for it. `still` (CV_8UC1,
// binned) marks the pixels that the mask trusts and that did not move; `tables` are the curves on
// the GPU. Returns each channel's share on the grid of cells (CV_8UC1, 255 for the whole step), as
// ocl_yuv_bgr_lut_clipped_share_yuv() takes it; empty where no clipped level has a step or the
// mask trusts no pixel.
std::vector<cv::Mat> clipped_step_shares(const Burst& burst, const ToneCurves& curves,
                                         std::span<const ClImage> tables, const cv::Mat& still) {
  // There is nothing to share where no clipped level steps above the level below the clip, nor
  // where the mask trusts no pixel to tell the share.
  const std::array<int, 3> below = tones_below_the_clip(curves);
  if (!steps_above(curves, below) || cv::countNonZero(still) == 0) return {};
  const ClippedTails tails = clipped_tails(burst, tables, still);
  // A cell of which the mask trusts no pixel, inside a thing that moved, knows nothing of the step
  // and has no say: its share is its neighbours'. That is the share that the local tone's still
  // witnesses around the thing were retoned with, and whose error it carries into the repaint.
  const cv::Mat seen = cells_holding(still, tails.cells);
  std::vector<cv::Mat> spread(3);
  run_side_by_side(3, [&](int c) {
    ShareVotes votes = share_votes(tails, c, below[c]);
    spread[c] = spread_share(votes, seen);
  });
  return spread;
}

// The reference through the darkening curves' `tables`, each clipped channel taking the share of
// the clipped step that clipped_step_shares() gives it.
GpuFrame retoned_by_clipped_shares(const Burst& burst, std::span<const ClImage> tables,
                                   const std::vector<cv::Mat>& shares) {
  const GpuFrame& reference = burst.frames[1];
  GpuFrame result = allocate_frame(reference.size());
  const std::vector<ClImage> share_maps(shares.begin(), shares.end());
  ocl_yuv_bgr_lut_clipped_share_yuv(*reference.y, *reference.uv, *result.y, *result.uv, tables,
                                    share_maps, kDarkeningClip);
  return result;
}

}  // namespace

cv::Mat repaint_weight(const cv::Mat& moved, const cv::Mat& filled, const cv::Mat& reference) {
  constexpr int kFade = 13;  // binned pixels, the side of the square whose mean it takes beyond
  constexpr int kShakenEdge = 8;  // binned pixels, 32 of the frame's, more than a hand's shake
  cv::Mat share = interior_only(filled.empty() ? moved : moved & ~filled, kShakenEdge);
  box_mean(share, kFade);
  share.setTo(0, channel_max(reference) >= kClippedLevel);
  cv::max(share, moved, share);
  cv::Mat weight;
  share.convertTo(weight, CV_8U, static_cast<double>(kFullWeight) / kMarked);
  return weight;
}

cv::Mat repaint_moved_dark_frame(const Burst& burst, const cv::Mat& mask,
                                 const KnownOfTheDarkFrame& known) {
  constexpr int kLeastMoved = 3;  // binned pixels, the side of a square that fits into it
  const cv::Mat& dark = burst.binned[0].bgr;
  const cv::Mat& reference = burst.binned[1].bgr;
  QO_ASSERT(mask.size() == reference.size());
  cv::Mat moved = mask < kMarked / 2;
  // Lone binned pixels are the grain of a texture that the mask could not follow, not a thing
  // that moved; they are left, and a still scene costs no repaint.
  open_square(moved, kLeastMoved);
  if (!known.untrusted_cells.empty()) {
    moved |= cells_on_grid(known.untrusted_cells, burst.size(), mask.size());
  }
  // The filled place, whose outline the alignment draws the same in every take.
  cv::Mat place;
  if (!known.filled_place.empty()) {
    place = mostly_covered(known.filled_place, mask.size());
    moved |= place;
    place = with_outlines(place);
  }
  moved = with_outlines(moved);
  const cv::Mat reference_darkest = channel_min(reference);
  // Where the alignment had nothing of the frame to show, it shows its edge stretched; where that
  // shows as a streak, the frame is as good as moved, however narrow the band. Where the reference
  // is white the repaint would be the white fill, which only flattens the highlight.
  if (const cv::Mat streaks = burst.unfilled_streaks(0, 1); !streaks.empty()) {
    moved |= streaks & (reference_darkest < kWhiteFillFrom);
  }
  if (cv::countNonZero(moved) == 0) return mask;

  const ToneCurves curves = darkening_curves(dark, reference);
  moved |= dark_rims(moved, dark, reference, reference_darkest, curves);
  HDR_LOGD("dark frame repainted: %d binned pixels", cv::countNonZero(moved));
  // Near white the curves lose the hue of a pixel that clips in some channels only, and the
  // reference's own hue stands in; the local tone then brings it to the dark frame's.
  const std::vector<ClImage> tables = upload_curves(curves);
  const std::vector<cv::Mat> shares =
      clipped_step_shares(burst, curves, tables, (mask >= kMarked / 2) & ~moved);
  GpuFrame retoned_reference = shares.empty() ? retoned(burst.frames[1], tables)
                                              : retoned_by_clipped_shares(burst, tables, shares);
  ocl_reference_chroma_near_white(*burst.frames[1].y, *burst.frames[1].uv, *retoned_reference.y,
                                  *retoned_reference.uv);
  GpuFrame prediction =
      corrected_locally(burst, std::move(retoned_reference), mask, moved, reference_darkest, known);
  // The white fill has none of a light's pixels that only the reference shows to take, and would
  // give it the level of another highlight nearby, as grey as a sky; the dark frame shows it as
  // the reference does, as white as where it stood.
  if (const cv::Mat lights = lights_only_the_reference_shows(
          moved, mask, known.shot_darkest.empty() ? channel_min(dark) : known.shot_darkest,
          reference_darkest);
      !lights.empty()) {
    show_as_the_reference(prediction, burst.binned[1].nv12, lights);
  }
  blend_matching_grain(burst.frames[0], prediction, repaint_weight(moved, place, reference));
  return cv::max(mask, moved);
}

}  // namespace qohdr
