#include "align/zoom/fill_tones.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <vector>

#include "align/zoom/alike_cells.h"
#include "align/zoom/fill_cells.h"
#include "align/zoom/frame_tones.h"
#include "align/zoom/hue_lost.h"
#include "align/zoom/image_steps.h"
#include "deghost/tone_curves.h"
#include "image/color_curves.h"
#include "image/levels.h"
#include "image/resized.h"
#include "neon/color.h"
#include "neon/nv12.h"
#include "neon/rows.h"
#include "support/thread_pool.h"

namespace qohdr::zoom::hidden_fill {
namespace {

// The widest speck of grain, in pixels across whatever the frame's size, and the blocks whose
// clipped share is taken, in chroma pixels across.
constexpr int kSpeck = 5;
constexpr int kClipShareWindow = 9;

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

// The means of `bgr`'s 2x2 blocks (CV_8UC3, half the size).
cv::Mat block_means(const cv::Mat& bgr) { return resized(bgr, bgr.size() / 2, cv::INTER_AREA); }

// Where a primary of `bgr` is clipped, in a mask of its 2x2 blocks.
cv::Mat clipped_blocks(const cv::Mat& bgr) { return clips_a_primary(block_means(bgr)); }

// Where `bgr` holds a primary below the clip, in a mask of its 2x2 blocks.
cv::Mat held_blocks(const cv::Mat& bgr) {
  std::vector<cv::Mat> primaries;
  cv::split(block_means(bgr), primaries);
  return cv::min(primaries[0], cv::min(primaries[1], primaries[2])) < kDarkeningClip;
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
// that clip a primary (clipped_blocks()). What it shows and how far each chroma pixel may take it
// are kept in `fill`; they are taken once its own thing is told whole (take_the_others_colours()).
void read_the_others_colours(const Place& place, const cv::Mat& still, const cv::Mat& by_primary,
                             const ToneCurves& darkening, const cv::Mat& clipped, Fill& fill) {
  const InPrimaries& primaries = place.primaries;
  const cv::Mat& other_bgr = place.found.other_bgr;
  const cv::Mat others_own = widened_by_ellipse(
      changed_in_mean(held_difference(place.others_matched, by_primary, primaries.reference,
                                      darkening, place.edge)),
      place.edge);
  const cv::Mat seen_by_both = still & ~others_own;
  if (cv::countNonZero(seen_by_both) < kFewestStill) return;
  const cv::Mat toned = toned_as_the_frame(primaries.frame, other_bgr, seen_by_both);
  cv::cvtColor(toned, fill.others_luma, cv::COLOR_BGR2GRAY);
  const cv::Mat off_the_held = off_the_held_primaries(toned, by_primary, primaries.reference);
  // The held primaries tell the other frame's own thing apart from what the reference clips where
  // the difference of the whole, matched by a fit of the histograms, does not: a sky-blue thing
  // of the other frame over a pale sail whose blue the reference holds passed as the sail.
  fill.others_thing = widened_by_ellipse(
      regions_holding_a_square(
          darker_than_the_clip(toned, primaries.reference, darkening) | off_the_held, kSpeck),
      place.edge);
  cv::Mat seen_share;
  cv::resize(~others_own, seen_share, place.chroma.size(), 0, 0, cv::INTER_AREA);
  seen_share.convertTo(seen_share, CV_32F, 1.0 / 255);
  cv::Mat colour_clipped;
  cv::Mat(clipped & held_blocks(primaries.reference)).convertTo(colour_clipped, CV_32F, 1.0 / 255);
  cv::blur(colour_clipped, colour_clipped, {kClipShareWindow, kClipShareWindow});
  fill.others_chroma = chroma_of(toned);
  fill.others_colour_share = colour_clipped.mul(seen_share);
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

// The still ground `still` that lends the cells' luma offsets: `away`, all of it but its rim along
// what is not still, and the pixels of that rim that stand within a changed level of `darkened`,
// the reference darkened. The frame's thing blurs onto the ground beside it, and near the
// reference's white, brightened, its pale rim passes for the white: the rim of a disc, some thirty
// levels above a nearly white sail, lent the cells along the hole its light, and they drew it on
// across the hole, which stood ten levels above the frame's sail. Further off, or within a changed
// level, the frame's drift from the reference is the ground's own: left out along the whole rim, as
// the ground of its colour leaves it, a narrow strip's cells beside the hole took more of the
// surfaces beyond it.
cv::Mat lending_an_offset(const Place& place, const cv::Mat& still, const cv::Mat& away,
                          const cv::Mat& darkened) {
  cv::Mat apart;
  cv::absdiff(place.frame.y, darkened, apart);
  return away | (still & (apart <= kChangedMean));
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
// frame's own still ground off the rim of what is not still (`away`), that the reference shows in
// the same colour, says how the frame shows that colour there: so the place takes `darkened`, the
// reference darkened by the curve of the luma (CV_8UC1), plus the mean by which the frame's luma
// stands off it over that ground near each block, and the mean of the frame's chroma there. The
// blocks are weighted by nearness and by how alike the reference's colours are, a primary clipped
// in both counting as alike, and the means are smoothed over the blocks around, so that a block
// whose reference flickers about the clip takes much what its neighbours take. Offset from the
// reference darkened primary by primary instead, the place took the jumps of a primary's curve at
// the clip, pixel by pixel, where the reference's green hovered about it. How far each pixel takes
// this (CV_32FC1) is the weight of the ground that lent, against kAloneWeight: a place whose colour
// the ground shows nowhere near keeps the cells' tones.
AlikeGround toned_as_the_ground_of_its_colour(const Place& place, const cv::Mat& away,
                                              const cv::Mat& darkened) {
  constexpr int kBlock = 4;    // luma pixels at 2048 x 1536, even
  constexpr int kReach = 144;  // luma pixels at 2048 x 1536
  const cv::Mat& reference = place.primaries.reference;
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
// the other darker frame's colours; `away` is the still ground `still` off its rim, `lending` the
// still ground that lends the cells' luma offsets (lending_an_offset()), and `lost_uv` how much of
// its hue the reference has lost at each chroma pixel.
void tone_by_primary(const Place& place, const cv::Mat& still, const cv::Mat& away,
                     const cv::Mat& lending, const LumaCells& luma_cells, const cv::Mat& lost_uv,
                     const cv::Mat& darkened, Fill& fill) {
  const InPrimaries& primaries = place.primaries;
  const ToneCurves darkening = darkening_by_primary(primaries.frame, primaries.reference, still);
  const cv::Mat by_primary = apply_curve_3(primaries.reference, darkening);
  cv::Mat by_primary_luma;
  cv::cvtColor(by_primary, by_primary_luma, cv::COLOR_BGR2GRAY);
  // How much of its hue the reference has lost, at each luma pixel.
  const cv::Mat lost = hue_lost_at(place.reference);
  const cv::Mat luma = luma_toned_as_the_frame_around(
      place.frame.y, place.reference, lending, by_primary_luma, place.cells, luma_cells, lost);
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
  const AlikeGround ground = toned_as_the_ground_of_its_colour(place, away, darkened);
  cv::Mat chroma_share;
  cv::resize(ground.share, chroma_share, clipped_share.size(), 0, 0, cv::INTER_AREA);
  chroma_share = chroma_share.mul(clips_one_holds_another(primaries.reference));
  fill.from_the_ground = resized(chroma_share, fill.luma.size(), cv::INTER_LINEAR);
  fill.luma = mixed_as_the_hue_is_lost(fill.luma, ground.luma, fill.from_the_ground);
  fill.chroma = mixed_as_the_hue_is_lost(fill.chroma, ground.chroma, chroma_share);
  if (!place.found.other_bgr.empty()) {
    read_the_others_colours(place, still, by_primary, darkening, clipped, fill);
  }
}

}  // namespace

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

void take_the_others_colours(const Place& place, Fill& fill) {
  if (fill.others_chroma.empty()) return;
  cv::Mat shown;
  cv::resize(~fill.others_thing, shown, place.chroma.size(), 0, 0, cv::INTER_AREA);
  shown.convertTo(shown, CV_32F, 1.0 / 255);
  fill.chroma = moved_towards(fill.chroma, fill.others_chroma, fill.others_colour_share.mul(shown),
                              place.scale.odd(kGrainWindow));
}

cv::Mat chroma_of(const cv::Mat& bgr) {
  const cv::Mat blocks = resized(block_means(bgr), bgr.size(), cv::INTER_NEAREST);
  return nv12_chroma(bgr2yuv_neon(blocks)).clone();
}

Fill reference_in_the_frames_tones(const Place& place, const cv::Mat& still) {
  const cv::Mat& reference = place.reference;
  Fill fill;
  cv::LUT(levels_as_the_table_reads_them(reference),
          darkening_as_the_frame_shows(darkening_curve(place.target.curve), place.frame.y,
                                       reference, still),
          fill.luma);
  const cv::Mat darkened = fill.luma;  // before the cells' offsets
  const Looks looks = looks_of_cells(reference, place.reference_uv, place.cells);
  // The still ground along the hole's rim is left out of what tells the frame's tones, save
  // where it lends an offset: the frame's thing blurs onto it, and the pale rim of a disc, which
  // the reference showed as the sail it hid, lent the sail's fill four levels of its own.
  const cv::Mat away = still & ~widened_by_ellipse(~still, place.edge);
  const cv::Mat lending = lending_an_offset(place, still, away, darkened);
  // The luma and the chroma are toned side by side.
  std::optional<LumaCells> luma_cells;
  cv::Mat lost_uv;  // how much of its hue the reference has lost, at each chroma pixel
  run_each_side_by_side(
      [&] {
        luma_cells.emplace(reference, lending, place.cells, looks);
        fill.luma = luma_toned_as_the_frame_around(place.frame.y, reference, lending, darkened,
                                                   place.cells, *luma_cells);
      },
      [&] {
        lost_uv = hue_lost_at(at_chroma(reference, place.chroma.size()));
        fill.chroma = chroma_toned_as_the_frame_around(
            place.frame.uv, reference, place.reference_uv, still, lost_uv, place.cells, looks);
      });
  // Too few still pixels for a fit of three curves leave the curve of the luma, and the gains of
  // the chroma.
  if (cv::countNonZero(still) >= kFewestStill) {
    tone_by_primary(place, still, away, lending, *luma_cells, lost_uv, darkened, fill);
  }
  return fill;
}

}  // namespace qohdr::zoom::hidden_fill
