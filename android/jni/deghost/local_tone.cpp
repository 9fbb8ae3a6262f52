#include "deghost/local_tone.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <utility>
#include <vector>

#include "deghost/channels.h"
#include "deghost/dark_mask.h"
#include "deghost/grid_stretch.h"
#include "deghost/map_filters.h"
#include "deghost/square_means.h"
#include "deghost/tone_curves.h"
#include "image/boxes.h"
#include "image/level_curve.h"
#include "image/resized.h"
#include "neon/nv12.h"
#include "support/check.h"
#include "support/thread_pool.h"

namespace qohdr {
namespace {

// Pixels of the frame's luma along a side of the smallest cell of the local tone's grid.
constexpr int kSmallestCell = 2 * kBinning;

// The weight below which a cell or a pixel is taken to hold none: a mean divides by no less.
constexpr float kLeastWeight = 1e-6f;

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
    cv::Mat share;   // CV_32FC1 on the grid, of each cell, no less than kLeastWeight
  };

  // At the binned size, or at half of it.
  const Still& still_at(cv::Size size) const {
    const int k = size == moved_.size() ? 0 : 1;
    QO_ASSERT(k == 0 || size == cv::Size(moved_.cols / 2, moved_.rows / 2));
    std::call_once(taken_[k], [&] {
      Still& still = still_[k];
      still.weight = k == 0 ? as_weight(~moved_) : on_grid(still_at(moved_.size()).weight, size);
      still.share = cv::max(on_grid(still.weight, grid_.cells), kLeastWeight);
    });
    return still_[k];
  }

  cv::Mat moved_;
  ToneGrid grid_;
  mutable std::array<std::once_flag, 2> taken_;
  mutable std::array<Still, 2> still_;
};

using Sums = cv::Vec4f;  // the weighted values and the weight

// The share of a pixel's weight from which a level of a local mean's pyramid answers alone.
constexpr float kEnough = 0.25f;

// Means of an image over blocks, each level half the size of the one below, from the pixels' own
// up to a level whose smaller side is a few pixels.
template <typename Image>
std::vector<Image> halving_pyramid(const Image& image) {
  constexpr int kTopSide = 4;  // pixels: the pyramid halves while its smaller side exceeds it
  std::vector<Image> levels{image};
  while (std::min(levels.back().cols, levels.back().rows) > kTopSide) {
    const cv::Size half((levels.back().cols + 1) / 2, (levels.back().rows + 1) / 2);
    Image smaller;
    cv::resize(levels.back(), smaller, half, 0, 0, cv::INTER_AREA);
    levels.push_back(smaller);
  }
  return levels;
}

// Weighted sums of values on the levels of a halving_pyramid().
using SumsPyramid = std::vector<cv::Mat_<Sums>>;

// The pyramid of weighted sums of `values` (CV_32FC3) under `weight` (CV_32FC1).
SumsPyramid sums_pyramid(const cv::Mat& values, const cv::Mat& weight) {
  cv::Mat_<Sums> sums(values.size());
  for (int y = 0; y < values.rows; ++y) {
    const cv::Vec3f* value = values.ptr<cv::Vec3f>(y);
    const float* w = weight.ptr<float>(y);
    Sums* out = sums[y];
    for (int x = 0; x < values.cols; ++x)
      out[x] = {value[x][0] * w[x], value[x][1] * w[x], value[x][2] * w[x], w[x]};
  }
  return halving_pyramid(sums);
}

// The local mean of the `levels` of weighted sums near each pixel, added to `sum` (CV_32FC3) by
// `share` (CV_32FC1). The pyramid is filled from the top down: where a level holds less than
// `kEnough` of a pixel's weight, the level above makes up the rest, so the mean reaches as far as
// it must and no further. Given the `presence` of the pixels that the weights are drawn from (the
// halving_pyramid() of a CV_32FC1 of the sums' size), a level answers alone where its weight is
// `kEnough` of theirs, rather than of every pixel's. Where no level holds any weight, nothing is
// added.
void add_mean_from_pyramid(SumsPyramid levels, const cv::Mat& share, cv::Mat& sum,
                           const std::vector<cv::Mat>& presence = {}) {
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
      const float* present = presence.empty() ? nullptr : presence[i].ptr<float>(y);
      // The pixels' own level is read only where they take a share of the mean.
      const float* part = i == 0 ? share.ptr<float>(y) : nullptr;
      for (int x = 0; x < level.cols; ++x) {
        if (part && part[x] == 0) continue;
        const float missing = kEnough * (present ? present[x] : 1.0f) - own[x][3];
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
      const float scale = part[x] / std::max(own[x][3], kLeastWeight);
      out[x] += cv::Vec3f(own[x][0], own[x][1], own[x][2]) * scale;
    }
  }
}

}  // namespace

void add_local_mean(const cv::Mat& values, const cv::Mat& weight, const cv::Mat& share,
                    cv::Mat& sum) {
  add_mean_from_pyramid(sums_pyramid(values, weight), share, sum);
}

namespace {

constexpr int kBandWidth = 8;  // levels between the centres of neighbouring bands
// Levels of the pyramid above the grid, within which the near source speaks: blocks of 8 cells.
constexpr int kNearLevels = 3;

// A band of the reference's levels, a triangle of width 2 * kBandWidth about its centre, with its
// part of banded_local_mean(); both are empty where the band holds less than one source pixel.
struct Band {
  int centre;
  cv::Mat sum = {};    // of its mean, by each pixel's share in it
  cv::Mat share = {};  // of each target pixel
};

// How far each pixel of `level` (CV_8UC1) belongs to the band about `centre` (CV_32FC1, 0 to 1).
cv::Mat band_membership(const cv::Mat& level, int centre) {
  return looked_up(level, [centre](int l) {
    return std::max(0.0f, 1.0f - std::abs(l - centre) / static_cast<float>(kBandWidth));
  });
}

// The hue's mean of a band is taken apart for a few hues, as the levels are for the bands: hues
// on a lattice of kHueStep levels of chroma in u and in v, to which each cell belongs by a
// triangle of width 2 * kHueStep in each, so that its shares in the hues sum to 1.
constexpr float kHueStep = 8.0f;

// How far each cell of `plane` (a CV_32FC1 of u or v) belongs to the hue at `node` along it.
cv::Mat hue_triangle(const cv::Mat& plane, float node) {
  cv::Mat triangle = 1.0f - cv::abs(plane - node) / kHueStep;
  return cv::max(triangle, 0.0f);
}

// Adds to `band.sum` the hue's mean of `error` over the band's `source` pixels (CV_32FC1, the
// source within the band's `membership`), each of its repainted pixels by the witnesses whose
// reference `chroma` (CV_32FC2) is alike. Its repaint may span several things at one level, such
// as a pale shirt and the yellow thing that moved before it, and the hue error of each is its own:
// so each hue takes its mean apart, over the witnesses that belong to it as the repaint does, and
// reaches only until they make up kEnough of the band's own pixels of that hue. A hue with fewer
// witnesses than half its repainted pixels may show no more of itself than the rim of its own
// ghost, where the dark frame shows the ground that the thing left and agrees with the reference
// in luma, so the motion went unseen: there the band's witnesses of every hue speak, from as far
// as they must, on `band_levels`, the sums_pyramid() of `error` under `source`, which they fill.
void add_hue_means(Band& band, const cv::Mat& error, const cv::Mat& source,
                   const cv::Mat& membership, const cv::Mat& chroma, SumsPyramid band_levels) {
  constexpr double kOwnWitnesses = 0.5;  // of a hue's repainted pixels, from which they speak alone
  constexpr double kLeastRepainted = 1e-3;  // cells of the repaint, below which a hue has none
  std::vector<cv::Mat> uv;
  cv::split(chroma, uv);
  const cv::Mat repainted = band.share > 0;
  double u_least = 0, u_most = 0, v_least = 0, v_most = 0;
  cv::minMaxLoc(uv[0], &u_least, &u_most, nullptr, nullptr, repainted);
  cv::minMaxLoc(uv[1], &v_least, &v_most, nullptr, nullptr, repainted);
  const auto first_node = [](double least) {
    return static_cast<float>(std::floor(least / kHueStep) * kHueStep);
  };
  // The share of the hues with too few witnesses of their own, which the band's witnesses take.
  cv::Mat band_wide = cv::Mat::zeros(band.share.size(), CV_32F);
  std::vector<cv::Mat> along_v;
  for (float v = first_node(v_least); v < v_most + kHueStep; v += kHueStep)
    along_v.push_back(hue_triangle(uv[1], v));
  for (float u = first_node(u_least); u < u_most + kHueStep; u += kHueStep) {
    const cv::Mat along_u = hue_triangle(uv[0], u);
    for (const cv::Mat& triangle_v : along_v) {
      const cv::Mat hue = along_u.mul(triangle_v);
      const cv::Mat share = band.share.mul(hue);
      const double repainted_share = cv::sum(share)[0];
      if (repainted_share < kLeastRepainted) continue;
      const cv::Mat hue_source = source.mul(hue);
      if (cv::sum(hue_source)[0] >= std::max(1.0, kOwnWitnesses * repainted_share)) {
        add_mean_from_pyramid(sums_pyramid(error, hue_source), share, band.sum,
                              halving_pyramid(cv::Mat(membership.mul(hue))));
      } else {
        band_wide += share;
      }
    }
  }
  if (cv::countNonZero(band_wide) > 0)
    add_mean_from_pyramid(std::move(band_levels), band_wide, band.sum);
}

// Fills `band`'s part of banded_local_mean(), whose arguments these are; `far_source` is `source`
// less `near_source`.
void take_band_mean(Band& band, const cv::Mat& error, const cv::Mat& source,
                    const cv::Mat& near_source, const cv::Mat& far_source, const cv::Mat& level,
                    const cv::Mat& target, const cv::Mat& chroma) {
  const cv::Mat membership = band_membership(level, band.centre);
  const cv::Mat band_source = source.mul(membership);
  if (cv::sum(band_source)[0] < 1) return;
  band.share = cv::Mat::zeros(level.size(), CV_32F);
  membership.copyTo(band.share, target);
  SumsPyramid levels = sums_pyramid(error, band_source);
  // The luma's mean. Where the band holds no near source, all of it speaks from afar, and the
  // luma's mean is the one of all its source. Otherwise the levels up to blocks of kNearLevels
  // hold all the band's source, as the hue's mean's do, and those above its far source alone. The
  // means fill their levels in place, so the luma's takes copies of those that it shares with the
  // hue's mean of the band's witnesses of every hue.
  const bool near = cv::countNonZero(near_source.mul(membership)) > 0;
  SumsPyramid luma_levels = near ? sums_pyramid(error, far_source.mul(membership)) : levels;
  for (size_t i = 0; i < levels.size() && (!near || i <= kNearLevels); ++i)
    luma_levels[i] = levels[i].clone();
  cv::Mat luma_sum = cv::Mat::zeros(error.size(), CV_32FC3);
  add_mean_from_pyramid(std::move(luma_levels), band.share, luma_sum);
  // The hue's mean. A band is a thin strip of the frame wherever the reference is graded, as a sky
  // is towards its clip, and holds few of any block's pixels: however many of them witness beside
  // the repaint, they never make up kEnough of a block, and the band's witnesses anywhere in the
  // frame speak for the repaint as much as its neighbours do. Those far off may show another hue
  // error at the same level, such as a sky that the reference clips in two channels, and would tint
  // a repaint whose neighbours agree with the curve. So the hue's mean reaches only until its
  // witnesses make up kEnough of the band's own pixels, and takes them by their hue.
  band.sum = cv::Mat::zeros(error.size(), CV_32FC3);
  add_hue_means(band, error, band_source, membership, chroma, std::move(levels));
  const int luma_from_its_mean[] = {0, 0};
  cv::mixChannels(&luma_sum, 1, &band.sum, 1, luma_from_its_mean, 1);
}

// The mean of `error` (CV_32FC3) near each `target` pixel over the `source` pixels (CV_32FC1
// weights) whose reference level (`level`, CV_8UC1) is alike: a local mean for each of a few bands
// of levels, mixed by how near each pixel's own level lies to the bands'. 0 elsewhere. The
// `near_source` part of `source` (CV_32FC1, no more than it) speaks of the luma only near the
// target; of the chroma, all speak, from as far as the band's own pixels need, each for the
// target pixels whose reference `chroma` (CV_32FC2) is alike.
cv::Mat banded_local_mean(const cv::Mat& error, const cv::Mat& source, const cv::Mat& level,
                          const cv::Mat& target, int lowest, const cv::Mat& near_source,
                          const cv::Mat& chroma) {
  constexpr float kLeastBandsShare = 1e-3f;  // of a pixel: the bands' mean divides by no less
  double least = 0, most = 0;
  cv::minMaxLoc(level, &least, &most, nullptr, nullptr, target);
  std::vector<Band> bands;
  for (int centre = lowest; centre < kLevels - 1 + kBandWidth; centre += kBandWidth)
    if (centre + kBandWidth > least && centre - kBandWidth < most) bands.push_back({centre});
  const cv::Mat far_source = source - near_source;
  // The bands are apart, and their means are taken side by side.
  run_side_by_side(static_cast<int>(bands.size()), [&](int i) {
    take_band_mean(bands[i], error, source, near_source, far_source, level, target, chroma);
  });
  cv::Mat sum = cv::Mat::zeros(error.size(), CV_32FC3);
  cv::Mat total = cv::Mat::zeros(error.size(), CV_32F);
  for (const Band& band : bands) {
    if (band.sum.empty()) continue;
    sum += band.sum;
    total += band.share;
  }
  std::vector<cv::Mat> planes;
  cv::split(sum, planes);
  for (cv::Mat& plane : planes) plane /= cv::max(total, kLeastBandsShare);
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
// channel `reference_darkest`: none below kWhiteFillFrom, rising evenly to all at kNearWhiteLevel.
cv::Mat white_share(const cv::Mat& reference_darkest) {
  constexpr double kRise = kNearWhiteLevel - kWhiteFillFrom;  // levels over which the share rises
  cv::Mat white;
  reference_darkest.convertTo(white, CV_32F, 1.0 / kRise, -kWhiteFillFrom / kRise);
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
  dilate_square(reach, kOnePixelAround);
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

// The binned pixels (CV_8UC1, 255 or 0) whose error the local tone measures: `bright` pixels that
// the `mask` trusts, none of the `moved` ones. A witness shows what the reference shows. Where the
// reference clips, the mask may trust the dark frame whatever it shows there, such as the ground
// where a thing stood, far off the clip: the error there is the thing's, not the curve's, and a
// band with few witnesses gives it at full strength to every repainted pixel at its level, however
// far. `matched_dark` and `reference_means` as corrected_locally() takes them.
cv::Mat witnesses_of_the_error(const Burst& burst, const cv::Mat& mask, const cv::Mat& moved,
                               const cv::Mat& bright, const cv::Mat& matched_dark,
                               const SquareMeans* reference_means) {
  const cv::Mat& reference_bgr = burst.binned[1].bgr;
  const cv::Mat matched = matched_dark.empty()
                              ? match_to_aligned_reference(burst.binned[0].bgr, reference_bgr)
                              : matched_dark;
  QO_ASSERT(reference_means == nullptr || reference_means->image().data == reference_bgr.data);
  const cv::Mat contradicted =
      reference_means == nullptr
          ? contradicts_the_highlight(matched, reference_bgr)
          : contradicts_the_highlight(SquareMeans(matched), *reference_means);
  return bright & ~moved & ~contradicted & still_in(mask);
}

// The shares of each cell of the local tone's `grid` that its correction takes: only where the
// bright pixels moved (`grid_target`, CV_8UC1 on the grid), as elsewhere the curve serves.
struct CorrectionShares {
  cv::Mat luma;  // CV_32FC1, the cell's share of the bright moved pixels
  cv::Mat hue;   // CV_32FC1, their share of the cell's `moved` pixels (CV_8UC1, binned)
};

// The luma's correction keeps to the cell's share: given whole to a few moved pixels in a cell, it
// would lift patches of bright water into pale squares. The hue's goes by the share of the cell's
// moved pixels, as the still pixels take none of the repaint: by a share of all of them, a thing
// that covers its cells in part, such as a ripple of water that the mask keeps in a large frame,
// would take a part of the correction only, and near white, where the prediction takes the
// reference's hue, paled by its shoulder, the ripple would stay a grey fleck in the water.
CorrectionShares correction_shares(const cv::Mat& grid_target, const cv::Mat& moved,
                                   const ToneGrid& grid) {
  CorrectionShares shares;
  shares.luma = as_weight(grid_target);
  shares.hue = shares.luma / cv::max(as_weight(on_grid(moved, grid.cells)), kLeastWeight);
  return shares;
}

// The local tone's correction on its grid.
struct Correction {
  cv::Mat luma;  // CV_32FC1
  cv::Mat uv;    // CV_32FC2
};

// The correction by `shares` of the local mean of the error, `mean_error` (CV_32FC3 of luma, u and
// v on the grid).
Correction correction_by_shares(const cv::Mat& mean_error, const CorrectionShares& shares) {
  std::vector<cv::Mat> planes;
  cv::split(mean_error, planes);
  Correction correction;
  correction.luma = planes[0].mul(shares.luma);
  cv::merge(std::vector<cv::Mat>{planes[1].mul(shares.hue), planes[2].mul(shares.hue)},
            correction.uv);
  return correction;
}

// The reference's chroma (CV_32FC2) on the local tone's `grid`, by which the hue's witnesses speak
// for the repainted pixels whose reference chroma is alike: another thing's show another hue
// error. The dark frame's own chroma would not serve, as where a thing moved it shows what the
// repaint takes away; nor would the prediction's, as near the clip the curves give every thing
// there the hue of everything that clipped, while the reference still holds the channels that did
// not.
cv::Mat reference_chroma_on_grid(const Burst& burst, const ToneGrid& grid) {
  cv::Mat chroma;
  on_grid(nv12_chroma(burst.binned[1].nv12), grid.cells).convertTo(chroma, CV_32F);
  return chroma;
}

// The `witnesses` (CV_8UC1, binned) that speak of the luma only near the repainted pixels, as
// weights on the local tone's `grid`: those from the level at which the white fill starts, by the
// reference's darkest channel `reference_darkest`. A witness that the reference shows white in
// every channel tells only how far its own thing lay beyond the clip. Beside a sky graded across
// the white, that is the sky's; but inside a large thing that the reference clips, whose own
// pixels all moved, the nearest white lies across the thing's edge on something else, such as a
// petal beside a sheet of paper, and its error would lift the whole thing: the few at a white
// thing's rim would speak for it from afar. Their hue error is the fill's, and error_on_grid()
// drops it: of the hue they speak from afar, for no error. Without them, the few other witnesses
// on the rim of a pale thing before a white sky, which show the sky's hue, would give it to the
// whole thing.
cv::Mat near_witnesses_on_grid(const cv::Mat& witnesses, const cv::Mat& reference_darkest,
                               const ToneGrid& grid) {
  return as_weight(on_grid(witnesses & (reference_darkest >= kWhiteFillFrom), grid.cells));
}

// `plane` of the prediction within `box`, corrected by `correction` and then moved towards `fill`
// by `fill_weight`, unless that is empty; all three on the local tone's grid, of cells of `scale`
// pixels of the plane.
void correct_plane(cv::Mat& plane, const cv::Mat& correction, const cv::Mat& fill,
                   const cv::Mat& fill_weight, int scale, cv::Rect box) {
  add_stretched(plane, correction, scale, box);
  if (!fill_weight.empty()) blend_stretched(plane, fill, fill_weight, scale, box);
}

// Corrects the `prediction` in place by the local tone's `correction` on its `grid`, and by the
// white `fill`. Only the box around the `target` pixels (binned) is corrected: the repair takes
// nothing beyond. The luma and the chroma are corrected side by side.
void correct_around(const GpuFrame& prediction, const cv::Mat& target, const ToneGrid& grid,
                    const Correction& correction, const WhiteFill& fill) {
  MappedMat luma(*prediction.y);
  MappedMat chroma(*prediction.uv);
  const cv::Rect box = grown(cv::boundingRect(target), 1);
  const cv::Rect luma_box =
      cv::Rect(box.tl() * kBinning, box.br() * kBinning) & cv::Rect(cv::Point(), luma.size());
  const cv::Rect chroma_box(luma_box.x / 2, luma_box.y / 2, luma_box.width / 2,
                            luma_box.height / 2);
  run_each_side_by_side(
      [&] { correct_plane(luma, correction.luma, fill.luma, fill.weight, grid.cell, luma_box); },
      [&] {
        correct_plane(chroma, correction.uv, fill.chroma, fill.weight, grid.cell / 2, chroma_box);
      });
}

}  // namespace

GpuFrame corrected_locally(const Burst& burst, GpuFrame prediction, const cv::Mat& mask,
                           const cv::Mat& moved, const cv::Mat& reference_darkest,
                           const cv::Mat& matched_dark, const SquareMeans* reference_means) {
  constexpr int kBright = 230;     // from this level in any channel of the reference
  constexpr int kBandsFrom = 160;  // the reference luma of the darkest band
  const cv::Mat& reference_bgr = burst.binned[1].bgr;
  const cv::Mat bright = channel_max(reference_bgr) >= kBright;
  const cv::Mat target = moved & bright;
  if (cv::countNonZero(target) == 0) return prediction;
  const cv::Mat witnesses =
      witnesses_of_the_error(burst, mask, moved, bright, matched_dark, reference_means);
  if (cv::countNonZero(witnesses) == 0) return prediction;

  // The error is measured on the grid of the local tone, luma, u and v together.
  const cv::Mat& dark = burst.binned[0].nv12;
  const ToneGrid grid = tone_grid(nv12_luma(dark).size());
  // The prediction is binned while the maps that need none are made.
  cv::Mat predicted;
  TaskGroup binning;
  binning.run([&predicted, &prediction] { predicted = binned_nv12_by_4(prediction); });
  const cv::Mat grid_target = on_grid(target, grid.cells);
  const CorrectionShares shares = correction_shares(grid_target, moved, grid);
  const cv::Mat grid_white = on_grid(white_share(reference_darkest), grid.cells);
  // The fill and the levels need no prediction either.
  const MeansOnGrid means(moved, grid);
  WhiteFill fill;
  TaskGroup filling;
  filling.run([&] {
    fill = white_fill(burst, reference_darkest, grid_white, witnesses, grid_target, means);
  });
  const cv::Mat level = on_grid(burst.binned[1].luma(), grid.cells);
  const cv::Mat reference_chroma = reference_chroma_on_grid(burst, grid);
  const cv::Mat grid_witnesses = as_weight(on_grid(witnesses, grid.cells));
  const cv::Mat grid_near_witnesses = near_witnesses_on_grid(witnesses, reference_darkest, grid);
  binning.wait(true);

  const Correction correction = correction_by_shares(
      banded_local_mean(error_on_grid(dark, predicted, means, grid_white), grid_witnesses, level,
                        grid_target > 0, kBandsFrom, grid_near_witnesses, reference_chroma),
      shares);
  filling.wait(true);
  correct_around(prediction, target, grid, correction, fill);
  return prediction;
}

}  // namespace qohdr
