#include "align/zoom/fill_cells.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#include <vector>

#include "align/zoom/hue_lost.h"
#include "image/clipped.h"
#include "image/levels.h"
#include "image/resized.h"
#include "support/thread_pool.h"

namespace qohdr::zoom::hidden_fill {
namespace {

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

// Whether a pixel lends its cell's luma offset: the frame shows what the reference shows there
// (`shown`), and the reference (`seen`) stands below the clip, from which on the white fill takes
// over.
bool lends_an_offset(uint8_t shown, uint8_t seen) { return shown && seen < kClippedLevel; }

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
  // The gains and the hues are drawn on from the same cells, side by side; where no cell is known,
  // neither is drawn.
  const cv::Mat nearest = nearest_looks(looks, unknown);
  FramesHue drawn;
  run_each_side_by_side(
      [&] {
        drawn.gains =
            drawn_on(drawn_gains, unknown, looks, nearest, reference_uv.size(), 1 / kGainStep, 0);
      },
      [&] {
        drawn.hues =
            drawn_on(drawn_hues, unknown, looks, nearest, reference_uv.size(), 1, -kOffset);
      });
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

}  // namespace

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

cv::Mat at_chroma(const cv::Mat& luma, cv::Size size) {
  return resized(luma, size, cv::INTER_NEAREST);
}

cv::Mat mixed_as_the_hue_is_lost(const cv::Mat& kept, const cv::Mat& white, const cv::Mat& lost) {
  cv::Mat own, whites, share, mixed;
  kept.convertTo(own, CV_32F);
  white.convertTo(whites, CV_32F);
  cv::merge(std::vector<cv::Mat>(kept.channels(), lost), share);
  cv::Mat(own + share.mul(whites - own)).convertTo(mixed, kept.type());
  return mixed;
}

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

cv::Mat luma_toned_as_the_frame_around(const cv::Mat& frame_y, const cv::Mat& reference,
                                       const cv::Mat& still, const cv::Mat& darkened,
                                       const Cells& cells, const LumaCells& known,
                                       const cv::Mat& lost) {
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

cv::Mat chroma_toned_as_the_frame_around(const cv::Mat& frame_uv, const cv::Mat& reference,
                                         const cv::Mat& reference_uv, const cv::Mat& still,
                                         const cv::Mat& lost, const Cells& cells,
                                         const Looks& looks) {
  constexpr float kFaint = 6;  // levels of a local hue from grey taken halfway to the frame's
  const int window = cells.side / 2 + 1;  // chroma pixels across a local hue
  // The hue around the place, that beside the white and the local hue are taken side by side; the
  // last two serve only where the first was drawn.
  FramesHue around, beside_the_white;
  cv::Mat local;
  run_each_side_by_side(
      [&] { around = frames_hue_around(frame_uv, reference, reference_uv, still, cells, looks); },
      [&] {
        beside_the_white = frames_hue_around(frame_uv, reference, reference_uv, still, cells, looks,
                                             kClippedLevel);
      },
      [&] { local = local_hue(reference_uv, lost, window); });
  cv::Mat chroma_fill = reference_uv.clone();
  if (around.gains.empty()) return chroma_fill;
  cv::Mat gains = around.gains, hues = around.hues;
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

}  // namespace qohdr::zoom::hidden_fill
