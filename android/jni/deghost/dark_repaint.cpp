#include "deghost/dark_repaint.h"

#include <algorithm>
#include <array>
#include <opencv2/imgproc.hpp>
#include <span>
#include <utility>
#include <vector>

#include "deghost/channels.h"
#include "deghost/clipped_tails.h"
#include "deghost/local_tone.h"
#include "deghost/map_filters.h"
#include "deghost/moved_lights.h"
#include "deghost/repaint_grain.h"
#include "deghost/repair.h"
#include "deghost/tone_curves.h"
#include "deghost/weight_ramp.h"
#include "gpu/ops/color.h"
#include "image/cell_map.h"
#include "image/clipped.h"
#include "support/check.h"
#include "support/log.h"
#include "support/thread_pool.h"

namespace qohdr {
namespace {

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
  GpuFrame prediction = corrected_locally(burst, std::move(retoned_reference), mask, moved,
                                          reference_darkest, known.matched, known.reference_means);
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
