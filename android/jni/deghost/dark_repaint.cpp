#include "deghost/dark_repaint.h"

#include <opencv2/imgproc.hpp>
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
  dilate_square(around, kOnePixelAround);
  return around & ~moved & (reference_darkest >= kWhiteFillFrom);
}

// Where the reference is the longest exposure, its water near the white is a smooth glare that
// spreads past where the darker frames' water turns bright, and the curve that re-tones it is
// flattened there; the darker frames carry the water's waves up to the clip and on into it, where
// nothing repaints them. A repaint that stood whole up to the clip would leave a straight seam
// along its edge, the glare on one side and the waves on the other. So as the reference's level
// about a pixel nears its white, the repaint gives way to the frame by degrees, and the waves fade
// in. The level is the mean of the brightest channel over a square, lest the glare's grain speckle
// the weight and leave the frame's troughs as dots. Within the white itself the repaint stands as
// it did: where the level about a pixel and about its neighbours reaches the white, as over a
// clipped sail or sky that keeps a grain of paler pixels, a thing that moved is still taken away;
// and where the reference clips solidly, as a lamp does that only it shows, however small. Only the
// glare's grain is left to the frame. `brightest` is the reference's brightest channel.
void give_way_near_the_white(cv::Mat& weight, const cv::Mat& brightest) {
  constexpr int kWindow = 9;      // binned pixels, the side of the square whose mean is the level
  constexpr int kFadeFrom = 220;  // the level up to which the repaint stands whole
  constexpr int kWithinTheWhite = 5;  // binned pixels, the side of the square that the white fills
  constexpr int kSolid = 3;  // binned pixels, the side of a square that fits into a clipped thing
  cv::Mat level = brightest.clone();
  box_mean(level, kWindow);
  cv::Mat kept = look_up(level, exposure_table(kFadeFrom, kClippedLevel));
  cv::Mat white = level >= kClippedLevel;
  erode_square(white, kWithinTheWhite);
  cv::Mat solidly_clipped = brightest >= kClippedLevel;
  open_square(solidly_clipped, kSolid);
  kept.setTo(kFullWeight, white | solidly_clipped);
  cv::multiply(weight, kept, weight, 1.0 / kFullWeight);
}

}  // namespace

cv::Mat mostly_covered(const cv::Mat& place, cv::Size size) {
  const cv::Mat marked = place != 0;
  if (marked.size() == size) return marked;
  cv::Mat cover;
  cv::resize(marked, cover, size, 0, 0,
             place.cols > size.width ? cv::INTER_AREA : cv::INTER_LINEAR);
  return cover >= (kMarked + 1) / 2;
}

cv::Mat repaint_weight(const cv::Mat& moved, const cv::Mat& filled, const cv::Mat& reference,
                       bool from_the_edge) {
  constexpr int kFade = 13;  // binned pixels, the side of the square whose mean it takes beyond
  // Binned pixels, the sides of the squares by which the moved pixels are widened and of the
  // square whose mean is then taken, for a fade from their edge that reaches as far as kFade.
  constexpr int kEdgeFade = (kFade + 1) / 2;
  constexpr int kShakenEdge = 8;  // binned pixels, 32 of the frame's, more than a hand's shake
  cv::Mat share = interior_only(filled.empty() ? moved : moved & ~filled, kShakenEdge);
  if (from_the_edge) {
    dilate_square(share, kEdgeFade);
    box_mean(share, kEdgeFade);
  } else {
    box_mean(share, kFade);
  }
  const cv::Mat brightest = channel_max(reference);
  share.setTo(0, brightest >= kClippedLevel);
  cv::max(share, moved, share);
  cv::Mat weight;
  share.convertTo(weight, CV_8U, static_cast<double>(kFullWeight) / kMarked);
  if (from_the_edge) give_way_near_the_white(weight, brightest);
  return weight;
}

cv::Mat repaint_moved_dark_frame(const Burst& burst, const cv::Mat& mask,
                                 const KnownOfTheDarkFrame& known) {
  constexpr int kLeastMoved = 3;  // binned pixels, the side of a square that fits into it
  const cv::Mat& dark = burst.binned[0].bgr;
  const cv::Mat& reference = burst.binned[1].bgr;
  QO_ASSERT(mask.size() == reference.size());
  cv::Mat moved = moved_in(mask);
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
      clipped_step_shares(burst, curves, tables, still_in(mask) & ~moved);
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
  blend_matching_grain(burst.frames[0], prediction,
                       repaint_weight(moved, place, reference, known.fades_from_the_edge));
  return cv::max(mask, moved);
}

}  // namespace qohdr
