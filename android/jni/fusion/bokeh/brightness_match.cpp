#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "fusion/bokeh/stages.h"
#include "fusion/stages/fusion_dump.h"
#include "fusion/stages/linear_match.h"
#include "fusion/statistics/regions.h"
#include "fusion/statistics/thumbnails.h"
#include "gpu/ops/convert.h"
#include "image/clipped.h"
#include "image/frame_scale.h"
#include "image/resized.h"
#include "image/smooth_ramp.h"
#include "support/log.h"

namespace qohdr::bokeh {
namespace {

constexpr float kWhite = 255;  // grey levels

// For each level of `darkest`, the median level of `brighter` at its pixels, or a darker level's
// when that is higher: a brighter exposure shows no part of the scene darker than one that the
// darker exposure shows darker.
std::array<int, 256> levels_shown(const cv::Mat& darkest, const cv::Mat& brighter) {
  std::vector<int> counts(256 * 256);  // by the level of `darkest`, then by that of `brighter`
  for (int y = 0; y < darkest.rows; ++y) {
    const uint8_t* dark = darkest.ptr<uint8_t>(y);
    const uint8_t* bright = brighter.ptr<uint8_t>(y);
    for (int x = 0; x < darkest.cols; ++x) ++counts[dark[x] * 256 + bright[x]];
  }
  std::array<int, 256> shown{};
  for (int level = 0; level < 256; ++level) {
    const int* row = &counts[static_cast<size_t>(level) * 256];
    const int pixels = std::accumulate(row, row + 256, 0);
    if (level > 0) shown[level] = shown[level - 1];
    if (pixels == 0) continue;
    int median = 0;
    int below = row[0];
    while (2 * below < pixels) below += row[++median];
    shown[level] = std::max(shown[level], median);
  }
  return shown;
}

// The pixels where `brighter` shows far less than it shows at the rest of the pixels that
// `darkest` shows alike.
cv::Mat shown_darker(const cv::Mat& darkest, const cv::Mat& brighter) {
  constexpr int kMostBelow = 24;  // grey levels
  const std::array<int, 256> shown = levels_shown(darkest, brighter);
  cv::Mat darker(darkest.size(), CV_8UC1);
  for (int y = 0; y < darkest.rows; ++y) {
    const uint8_t* dark = darkest.ptr<uint8_t>(y);
    const uint8_t* bright = brighter.ptr<uint8_t>(y);
    uint8_t* out = darker.ptr<uint8_t>(y);
    for (int x = 0; x < darkest.cols; ++x) {
      out[x] = bright[x] < shown[dark[x]] - kMostBelow ? 255 : 0;
    }
  }
  return darker;
}

// The darkest frame's highlights, of those that the brighter frames show alike. A thing that moved
// between the frames can stand bright in the darkest frame where a brighter one shows what was
// behind it; in a region this small a few such pixels carry the whole picture's gain with them.
// They are left out, and the region is taken from the pixels where the frames agree. `reference`
// is the reference's thumbnail.
cv::Mat highlights_seen_alike(const MergeState& state, const cv::Mat& darkest,
                              const cv::Mat& reference) {
  int level = top_level(darkest, kBrightRegionShare);
  cv::Mat highlights = darkest >= level;
  cv::Mat unlike = cv::Mat::zeros(darkest.size(), CV_8UC1);
  for (int frame = 1; frame < state.frame_cnt(); ++frame) {
    const bool is_reference = frame == state.reference;
    unlike |= shown_darker(darkest, is_reference ? reference : smooth_thumbnail(state, frame));
  }
  if (cv::countNonZero(highlights & unlike) != 0) {
    cv::Mat alike = darkest.clone();
    alike.setTo(0, unlike);
    level = top_level(alike, kBrightRegionShare);
    highlights = (alike >= level) & (unlike == 0);
  }
  HDR_LOGD("pos995: %d", level);
  return highlights;
}

// What must stay as bright as in the reference, whose thumbnail `reference` is: large light
// sources, else the person, else the darkest frame's highlights.
cv::Mat bright_region(const MergeState& state, const Portrait& portrait, const cv::Mat& reference) {
  const cv::Mat darkest = smooth_thumbnail(state, 0);
  constexpr double kLargeLightSource = 0.02;
  const cv::Mat burnt_out = darkest == 255;
  const float everexp_ratio = share_of(burnt_out);
  HDR_LOGD("everexp_ratio: %f  valid_roi: %d", everexp_ratio, portrait.valid_roi);
  if (everexp_ratio > kLargeLightSource) return burnt_out;
  if (portrait.valid_roi) return portrait.mid_tones != 0;

  return highlights_seen_alike(state, darkest, reference);
}

// The gain `mul` that matches the fused `bright` region to the reference, shortened where the
// reference clips that region. Its level there says only that the scene is brighter than white,
// and a gain to it takes what the darker frames recovered there all of the way to white, where the
// roll-off squeezes it flat: a cloud that they show blown again. So, as for the person's match, the
// region is taken at most half of the way to white, by as much of it as the reference clips; what
// it holds below white is a level to match.
float gain_short_of_white(float mul, const RegionMeans& bright, const cv::Mat& reference,
                          const cv::Mat& region) {
  const int pixels = cv::countNonZero(region);
  if (pixels == 0 || bright.fused <= 0) return mul;
  const float clipped =
      static_cast<float>(cv::countNonZero(region & (reference >= kClippedLevel))) / pixels;
  const float halfway = (kWhite - bright.fused) / 2 / bright.fused;
  return mul - std::max(mul - halfway, 0.0f) * clipped;
}

// Takes back most of what the fusion did to the person, but never leaves the bright region above
// the reference's.
float offset_for_person(const RegionMeans& person, const RegionMeans& bright) {
  constexpr float kTakenBack = 0.9f;
  constexpr float kMostLowered = 30;
  constexpr float kMostRaised = 70;
  const float wanted = std::min(kTakenBack * (person.fused - person.ev0), kMostLowered);
  const float minus = std::min(std::max(wanted, bright.fused - bright.ev0), bright.fused - 1);
  return std::max(minus, -kMostRaised);
}

// The person's match before any of it is let go. Below the roll-off's knee it lifts a level by
// lift().
struct PersonMatch {
  float gain;   // on the level, beside the level itself
  float minus;  // grey levels

  float lift(float level) const { return level * gain - minus; }
};

// The share of the person's match that is applied. The match lifts the whole picture with the
// person, and where the reference clips, the fusion has brought back what the darker frames show:
// a lift that carries that most of the way to white washes it out again, over a whole beach when
// the reference clips most of the frame. The lift is shortened to what takes those highlights
// half of the way to white, by as much as they weigh in the picture.
float share_kept_for_highlights(const cv::Mat& reference, const cv::Mat& fused8,
                                const PersonMatch& match) {
  const cv::Mat clipped = reference >= kClippedLevel;
  const float highlights = region_means(reference, fused8, clipped).fused;
  const float lift = match.lift(highlights);
  const float room = (kWhite - highlights) / 2;
  if (lift <= room) return 1;
  return 1 - (1 - room / lift) * static_cast<float>(share_of(clipped));
}

// How far the person's match is let go where the reference clips much of the person and the next
// darker frame shows all of it: the reference is then brighter than the person's light needs, and
// its mid tones, left to the person's darkest parts, would lift the rest back towards white. A
// person lit so brightly that the darker frame clips them too keeps the match.
float fade_for_clipped_person(const cv::Mat& reference, const cv::Mat& darker,
                              const cv::Mat& person_mask) {
  constexpr float kFewClipped = 0.25f;  // shares of the person that the reference clips
  constexpr float kMostClipped = 0.5f;
  constexpr float kDarkerClips = 0.02f;  // a share of the person that the darker frame clips
  if (person_mask.empty()) return 0;
  const float by_reference = face_share_above(reference, person_mask, kClippedLevel - 1);
  const float by_darker = face_share_above(darker, person_mask, kClippedLevel - 1);
  const float clipped = linear_ramp(kFewClipped, kMostClipped, by_reference);
  return clipped * std::clamp(1 - by_darker / kDarkerClips, 0.0f, 1.0f);
}

// `kept`, shortened by that fade, but never so far that the person's mid tones come out darker
// than the darker frame shows them.
float kept_for_clipped_person(float kept, const cv::Mat& reference, const cv::Mat& darker,
                              const Portrait& portrait, const RegionMeans& person,
                              const PersonMatch& match) {
  const float fade = fade_for_clipped_person(reference, darker, portrait.mask);
  const float lift = match.lift(person.fused);
  if (fade == 0 || lift <= 0) return kept;
  const float shown = region_mean(darker, portrait.mid_tones);
  const float least = std::clamp((shown - person.fused) / lift, 0.0f, 1.0f);
  HDR_LOGD("the reference clips the person: %f of the match is let go", fade);
  return std::min(kept, std::max(kept * (1 - fade), least));
}

// The fused picture, picked at `size` as `fused_thumbnail` picks it from a 2048 x 1536 frame. A
// larger frame is shrunk by area to that frame's size first, so that each pixel picked stands for
// as much of the scene as there, and not for a finer and sharper spot of it.
cv::Mat fused_read_as_at_2048(const ClImage& fused, cv::Size size) {
  const cv::Size full = fused.dims();
  const cv::Size shrunk = FrameScale(full).shrunk(full);
  if (shrunk == full) return fused_thumbnail(fused, size);
  const ClImage fused8 = ocl_converted(fused, CV_8U);
  return resampled(resized(MappedMat(fused8), shrunk, cv::INTER_AREA), size);
}

}  // namespace

void match_fused_brightness(const MergeState& state, const Portrait& portrait,
                            Face_relate_para& lock, ClImage& fused) {
  constexpr float kMaxMul = 0.15f;
  const cv::Mat reference = smooth_thumbnail(state, state.reference);
  const cv::Mat region = bright_region(state, portrait, reference);
  dump_mat_if_enabled(region, "BRIGHT_REGION_MASK", "");

  const cv::Mat fused8 = fused_read_as_at_2048(fused, reference.size());
  const RegionMeans bright = region_means(reference, fused8, region);
  const RegionMeans person = region_means(reference, fused8, portrait.mid_tones);
  float minus = portrait.valid_roi ? offset_for_person(person, bright) : 0;
  float mul = std::max(gain_to_match(bright, minus), 0.0f);
  HDR_LOGD("TTT %f %f %f %f", bright.ev0, bright.fused, mul, minus);
  if (portrait.valid_roi) {
    const PersonMatch person_match{.gain = std::min(mul, kMaxMul), .minus = minus};
    const cv::Mat darker = smooth_thumbnail(state, state.reference - 1);
    const float kept_for_highlights = share_kept_for_highlights(reference, fused8, person_match);
    const float kept = kept_for_clipped_person(kept_for_highlights, reference, darker, portrait,
                                               person, person_match);
    if (kept < 1) {
      HDR_LOGD("of the person's match %f is kept", kept);
      mul = person_match.gain * kept;
      minus *= kept;
    }
  } else {
    const float applied = std::min(mul, kMaxMul);
    const float short_of_white = gain_short_of_white(applied, bright, reference, region);
    if (short_of_white < applied) {
      HDR_LOGD("the highlights' gain is shortened to %f", short_of_white);
      mul = short_of_white;
    }
  }

  LinearMatch match;
  match.linear_mul = lock.latch(lock.linear_mul, mul);
  match.linear_minus = lock.latch(lock.linear_minus, minus);
  match.record(state.debug_info);
  match.apply_rolling_off(fused, kMaxMul);
}

}  // namespace qohdr::bokeh
