#include "fusion/collapse/level_steps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "fusion/curves/tone_lut.h"
#include "fusion/statistics/regions.h"
#include "gpu/ops/arithmetic.h"
#include "gpu/ops/convert.h"
#include "gpu/ops/detail_decay.h"
#include "gpu/ops/exposure_mix.h"
#include "gpu/ops/filters.h"
#include "gpu/ops/frame_lists.h"
#include "gpu/ops/pyramid.h"
#include "image/frame_scale.h"
#include "image/levels.h"
#include "image/smooth_ramp.h"
#include "support/check.h"
#include "support/log.h"
#include "support/text.h"

namespace qohdr {
namespace {

// The coarsest level whose detail the rear camera's expansion decays.
constexpr int kCoarsestDecayed = 3;

// The levels, as set for 2048 x 1536, whose detail in a clipped sky lifts_sky_detail().
constexpr int kFirstLifted = 2;
constexpr int kLastLifted = 3;

// A blend whose coarse levels bring their detail to its base takes the coarse levels of a dark
// thing before a bright sky from the darker frames, which hold the sky, and the finer levels from
// the frames that show the thing well and clip the sky: their detail, measured against white, takes
// the thing below the reference itself, a dark blade before a pale sky from the reference's 54 to
// 36. So the levels below those hold every shadow, fully up to half of this and fading out at it,
// at least at the reference's own level.
constexpr float kHeldShadows = 128;
constexpr float kMidGrey = 128;
constexpr float kWhite = 255;
constexpr float kPlainlyCarried = 0.001f;  // a share of a level's pixels

// The lines of apply_range(): the whole range line, and the one with no lift, whose slope the
// levels take above mid-grey as far as they are spared the lift.
struct SparedLines {
  SparedLines(RangeExcess excess, double lift_power, float spared)
      : whole(range_line(excess, lift_power)),
        unlifted_slope(range_line({excess.scale1, 0}, lift_power).slope),
        spared(spared) {}

  // The line below mid-grey: the whole lift at black, and the line above from mid-grey on.
  ToneLine below() const {
    return {(1 - spared) * whole.slope + spared * (unlifted_slope - whole.intercept / kMidGrey),
            whole.intercept};
  }
  ToneLine above() const {
    return {(1 - spared) * whole.slope + spared * unlifted_slope, (1 - spared) * whole.intercept};
  }

  ToneLine whole;
  float unlifted_slope;
  float spared;
};

// The line that apply_range() gives the levels above mid-grey.
ToneLine spared_above(RangeExcess excess, double lift_power, float spared) {
  return SparedLines(excess, lift_power, spared).above();
}

// The least share of the range line's lift, to within 1/64, that a level is spared above mid-grey
// for the line to carry no more than kPlainlyCarried of it over `ceiling`. The ceiling lies near
// white, which the line carries no pixel below mid-grey to, so only the line above it counts.
float least_spared_under(const LiftedShares& shares, RangeExcess excess, double lift_power,
                         float ceiling) {
  constexpr int kHalvings = 6;
  const auto carries_over = [&](float spared) {
    const ToneLine line = spared_above(excess, lift_power, spared);
    return shares.over(line.slope, line.intercept, ceiling) > kPlainlyCarried;
  };
  if (!carries_over(0)) return 0;
  if (carries_over(1)) return 1;
  float too_little = 0;
  float enough = 1;
  for (int halving = 0; halving < kHalvings; ++halving) {
    const float tried = (too_little + enough) / 2;
    (carries_over(tried) ? too_little : enough) = tried;
  }
  return enough;
}

void report(const std::string& line, bool prints) {
  if (prints) {
    HDR_PRINT("%s\n", line.c_str());
  } else {
    HDR_LOGD("%s\n", line.c_str());
  }
}

// The mean that a pointwise lift gave the pixels at each grey level, from a level before and after
// it (CV_32FC1 both): linear between the grey levels that no pixel holds, and held beyond the ends.
CurveTable lift_by_grey_level(const cv::Mat& before, const cv::Mat& after) {
  QO_ASSERT(before.type() == CV_32FC1 && after.type() == CV_32FC1 && before.size() == after.size());
  std::array<double, kLevels> sum{};
  std::array<int, kLevels> count{};
  for (int y = 0; y < before.rows; ++y) {
    const float* from = before.ptr<float>(y);
    const float* to = after.ptr<float>(y);
    for (int x = 0; x < before.cols; ++x) {
      const int grey = std::clamp(static_cast<int>(std::lround(from[x])), 0, kLevels - 1);
      sum[grey] += to[x] - from[x];
      ++count[grey];
    }
  }
  CurveTable lift{};
  int last = -1;  // the last grey level that some pixel holds
  for (int grey = 0; grey < kLevels; ++grey) {
    if (count[grey] == 0) continue;
    lift[grey] = static_cast<float>(sum[grey] / count[grey]);
    if (last < 0) std::fill(lift.begin(), lift.begin() + grey, lift[grey]);
    for (int between = last + 1; last >= 0 && between < grey; ++between) {
      const float share = static_cast<float>(between - last) / static_cast<float>(grey - last);
      lift[between] = lift[last] + (lift[grey] - lift[last]) * share;
    }
    last = grey;
  }
  if (last >= 0) std::fill(lift.begin() + last + 1, lift.end(), lift[last]);
  return lift;
}

// The level that the sky's detail may lift each pixel of a level to: no brighter than the
// brightest of the level nearby, lest the sky's own highlights rise, which the range lines of the
// finer levels would take back from the whole picture, nor than most of the sky that the
// reference clips, lest the level rise above the sky round it where it came bright already, as
// where a darker frame's ghost was repainted. The level is `coarse` plus `detail`. Empty if the
// reference clips none of it.
ClImage sky_ceiling(const ClImage& coarse, const ClImage& detail, const ClImage& ev0_level) {
  constexpr int kNearby = 6;             // pixels of the level
  constexpr float kMostOfTheSky = 0.7f;  // a share of its pixels
  constexpr uchar kClipped = 248;
  constexpr float kBelowWhite = 254;
  const cv::Mat level = coarse.to_mat() + detail.to_mat();
  const cv::Mat reference = ev0_level.to_mat();
  std::vector<float> sky;
  for (int y = 0; y < level.rows; ++y) {
    const float* value = level.ptr<float>(y);
    const uchar* ev0 = reference.ptr<uchar>(y);
    for (int x = 0; x < level.cols; ++x) {
      if (ev0[x] >= kClipped) sky.push_back(value[x]);
    }
  }
  ClImage ceiling;
  if (sky.empty()) return ceiling;
  const auto most = sky.begin() + static_cast<std::ptrdiff_t>(kMostOfTheSky * (sky.size() - 1));
  std::nth_element(sky.begin(), most, sky.end());
  cv::Mat nearby;
  cv::dilate(level, nearby,
             cv::getStructuringElement(cv::MORPH_ELLIPSE, {2 * kNearby + 1, 2 * kNearby + 1}));
  ceiling.create_16f_copy_mat(cv::min(nearby, std::min(*most, kBelowWhite)));
  return ceiling;
}

// Level `level + 1` expanded to the size of `level`.
ClImage expanded_coarser(const SharedImages& cli_pyr, int level) {
  ClImage coarse(level_at(cli_pyr, level).dims(), kHalf);
  oclPyrUp(level_at(cli_pyr, level + 1), coarse);
  return coarse;
}

// `coarse` is the coarser level expanded to the size of `detail`.
void lift_sky_detail(const ClImage& coarse, ClImage& detail, const ClImage& ev0_level,
                     const ClImage& base) {
  constexpr float kMostLift = 1.6f;
  const ClImage ceiling = sky_ceiling(coarse, detail, ev0_level);
  if (!ceiling.empty()) {
    ocl_lift_detail_to_coarse(coarse, detail, base, ev0_level, ceiling, kMostLift);
  }
}

}  // namespace

ClImage& level_at(const SharedImages& pyr, int index) {
  QO_ASSERT(entry_or_null(pyr, index) != nullptr);
  return *pyr[index];
}

void collapse(const SharedImages& cli_pyr, const std::function<void(const CollapseStep&)>& step) {
  QO_ASSERT(entry_or_null(cli_pyr, 0) != nullptr);
  QO_ASSERT(cli_pyr[0]->type == kHalf);
  const int count = level_count(cli_pyr);
  for (int index = count - 2; index >= 0; --index) step({cli_pyr, index, count});
}

cv::Mat level_as_bytes(const ClImage& level) {
  cv::Mat bytes(level.dims(), CV_8UC1);
  ocl_convert_16fCli_to_8uMat(level, bytes);
  return bytes;
}

void expand_level(const SharedImages& cli_pyr, int level, float detail_gain) {
  oclPyrUp_mad(level_at(cli_pyr, level + 1), level_at(cli_pyr, level), detail_gain);
}

bool brings_detail_to_base(const SharedImages& bases, int level) {
  return (level == 0 || level > kCoarsestDecayed) && entry_or_null(bases, level) != nullptr;
}

namespace {

// Whether a blend has bases above its finest level, as one does whose coarse levels bring their
// detail to them; a base for the finest level alone changes nothing else.
bool has_coarser_bases(const SharedImages& bases) {
  for (size_t level = 1; level < bases.size(); ++level) {
    if (entry_or_null(bases, level)) return true;
  }
  return false;
}

// Whether expand_rear_level() raises the detail of `level` in the sky that the reference clips to
// the level that the coarser levels brightened the sky to: a level with a base that spans as much
// of the frame as the eighth- and sixteenth-size levels of a frame of 2048 x 1536.
bool lifts_sky_detail(const SharedImages& cli_pyr, const SharedImages& bases, int level) {
  const FrameScale scale(level_at(cli_pyr, 0).dims() * 2);
  return entry_or_null(bases, level) != nullptr && level >= scale.level(kFirstLifted) &&
         level <= scale.level(kLastLifted);
}

}  // namespace

SharedImage brightest_nearby(const ClImage& half_size_level) {
  QO_ASSERT(half_size_level.type == CV_8UC1);
  const int reach =
      std::max(1, FrameScale(half_size_level.dims() * 2).length(kShadowsHeldNearWhite) / 2);
  return ocl_max_filter(half_size_level, 2 * reach + 1);
}

void expand_rear_level(const SharedImages& cli_pyr, int level, const ClImage& ev0_level,
                       int decay_top, float thre, const SharedImages& bases,
                       const ClImage* brightest_nearby) {
  constexpr float kShrinkAtTop = 0.7f;
  ClImage& detail = level_at(cli_pyr, level);
  ClImage coarse;  // expanded_coarser(), for the steps that take it apart from the detail
  if (lifts_sky_detail(cli_pyr, bases, level)) {
    coarse = expanded_coarser(cli_pyr, level);
    lift_sky_detail(coarse, detail, ev0_level, *bases[level]);
  }
  if (brings_detail_to_base(bases, level)) {
    oclPyrUp_mad_to_base(level_at(cli_pyr, level + 1), detail, *bases[level],
                         level == 0 ? kDetailBoost : 1, level == 0 ? brightest_nearby : nullptr);
    return;
  }
  if (level == 0 || level > kCoarsestDecayed) {
    expand_level(cli_pyr, level, level == 0 ? kDetailBoost : 1);
    return;
  }
  if (coarse.empty()) coarse = expanded_coarser(cli_pyr, level);
  if (has_coarser_bases(bases)) {
    ocl_decay_laplace_detail(coarse, detail, ev0_level, 0, 1, kHeldShadows);
    return;
  }
  const auto steps = static_cast<float>(cli_pyr.size() - 2);
  const float shrink = kShrinkAtTop - 2 * static_cast<float>(decay_top - level) / steps;
  ocl_decay_laplace_detail(coarse, detail, ev0_level, shrink, 1, thre);
}

RangeExcess limited(RangeExcess excess, float max_scale1, float max_scale2) {
  return {std::min(excess.scale1, max_scale1), std::min(excess.scale2, max_scale2)};
}

RangeExcess read_range_limits(const Tuning& section, const char* log_name) {
  constexpr float kDefault = 0.05f;
  const RangeExcess limits = {section["collapse"]["max_scale1"].value_or(kDefault),
                              section["collapse"]["max_scale2"].value_or(kDefault)};
  if (tuning_config()) {
    HDR_LOG_HERE();
    HDR_LOGD("yaml %s read value, %f, %f", log_name, limits.scale1, limits.scale2);
  }
  return limits;
}

RangeExcess latch_range(const Face_relate_para& face_para, std::vector<RangeExcess>& stored,
                        int step, RangeExcess measured) {
  if (face_para.is_lock_face) return step < std::ssize(stored) ? stored[step] : measured;
  stored.push_back(measured);
  return measured;
}

ToneLine range_line(RangeExcess excess, double lift_power, double suppress_para) {
  constexpr double kUndershootPower = 0.8;
  // A tuned limit may be negative.
  const double overshoot = std::max(excess.scale1, 0.0f);
  const double undershoot = std::max(excess.scale2, 0.0f);
  const double slope =
      1 - std::pow(undershoot, kUndershootPower) - std::pow(overshoot, suppress_para);
  return {static_cast<float>(slope), static_cast<float>(255 * std::pow(undershoot, lift_power))};
}

ToneLine apply_line(ClImage& level, ToneLine line) {
  ocl_stretch_shift(level, level, line.slope, line.intercept);
  return line;
}

ToneLine apply_range(ClImage& level, RangeExcess excess, double lift_power, float spared) {
  const SparedLines lines(excess, lift_power, spared);
  if (spared <= 0 || excess.scale2 <= 0) return apply_line(level, lines.whole);
  const ToneLine above = lines.above();
  ocl_PWL_lighten(level, {lines.below(), above, above, kMidGrey, kMidGrey});
  return lines.whole;
}

float HighlightsSpared::of(const ClImage& level, RangeExcess excess, double lift_power) const {
  constexpr float kWhollySpared = 0.1f;  // a share of the reference clipped
  constexpr float kWhiteFrom = 0.4f;     // a share of the reference white
  constexpr float kMostlyWhite = 0.5f;   // the same
  const float spared = smooth_ramp(static_cast<float>(kLittleClipped), kWhollySpared, clipped);
  const float mostly_white = smooth_ramp(kWhiteFrom, kMostlyWhite, white);
  const ToneLine whole_line = range_line(excess, lift_power);
  if (spared == 0 || mostly_white == 0 || whole_line.intercept == 0) return spared;
  // The level is read once for the shares that up to nine lines carry over.
  const LiftedShares shares(level);
  const double carried = shares.over_white(whole_line.slope, whole_line.intercept);
  HDR_LOGD("highlights carried over white: %f\n", carried);
  const float over_white = smooth_ramp(0, kPlainlyCarried, static_cast<float>(carried));
  const float over_ceiling = over_white < 1 && ceiling < kWhite
                                 ? least_spared_under(shares, excess, lift_power, ceiling)
                                 : 0;
  return spared * std::max({1 - mostly_white, over_white, over_ceiling});
}

void CoarseLift::note_before(const ClImage& level, int index) {
  QO_ASSERT(index_ < 0 || index == index_ - 1);
  if (index_ < 0) {
    before_ = level.clone();
  } else {
    // The level holds the coarser lifts, expanded, on top of its own tones.
    ClImage coarser_lift(level.dims(), kHalf);
    oclPyrUp(lift_, coarser_lift);
    before_.create(level);
    ocl_diff(level, coarser_lift, before_);
  }
  index_ = index;
  untoned_ = before_.to_mat();
  cv::Mat highest;
  cv::Mat lowest;
  cv::dilate(untoned_, highest, cv::Mat());
  cv::erode(untoned_, lowest, cv::Mat());
  cv::Mat edge = highest - lowest;
  const float highlights = highlights_;
  edge.forEach<float>([&](float& step, const int* at) {
    step = smooth_ramp(kEdgeFrom, kEdgeBy, step);
    if (highlights > 0) {
      step *= smooth_ramp(highlights - kHighlightSpan, highlights, highest.at<float>(at[0], at[1]));
    }
  });
  edge_.create_16f_copy_mat(edge);
}

void CoarseLift::note_after(const ClImage& level) {
  QO_ASSERT(index_ >= 0 && level.dims() == before_.dims());
  lift_.create(level);
  ocl_diff(level, before_, lift_);
  lift_table_ = make_lut(lift_by_grey_level(untoned_, level.to_mat()));
}

void CoarseLift::apply(const SharedImages& pyramid, int at, const LiftCeiling* ceiling) {
  if (index_ < 0) return;
  QO_ASSERT(at < index_);
  for (int index = index_ - 1; index >= at; --index) {
    const cv::Size size = level_at(pyramid, index).dims();
    for (ClImage* image : {&before_, &edge_, &lift_}) {
      ClImage finer(size, kHalf);
      oclPyrUp(*image, finer);
      *image = std::move(finer);
    }
  }
  ocl_own_lift_at_edges(level_at(pyramid, at), before_, edge_, lift_, lift_table_, kApartFrom,
                        kApartBy, ceiling);
  index_ = -1;
}

ToneLine fit_range_by_line(ClImage& level, RangeExcess limits, double lift_power) {
  const RangeExcess excess = limited(calcScale(level), limits.scale1, limits.scale2);
  HDR_LOGD("adj scale1 %f  scale2 %f\n", excess.scale1, excess.scale2);
  return apply_line(level, range_line(excess, lift_power));
}

ToneLine fit_selfie_range(ClImage& level, RangeExcess limits) {
  constexpr double kLiftPower = 0.4;
  return fit_range_by_line(level, limits, kLiftPower);
}

double level_maximum(const ClImage& level) {
  double minimum = 0;
  double maximum = 0;
  cv::minMaxLoc(level.to_mat(), &minimum, &maximum);
  HDR_LOGD("dst_min_max: %f %f\n", minimum, maximum);
  return maximum;
}

void compress_highlights(ClImage& level, int index, double maximum, int node) {
  constexpr ToneCurveShape kShoulder = {.a = 0.1f, .b = 2, .g1 = 0.01f, .g2 = 0.1f};
  HDR_LOGD("layer: %d  i_tone_node: %d\n", index, node);
  Y_tone_curve(level, static_cast<int>(maximum + 2), node, ToneCurveMode::kInverse, kShoulder);
}

void restore_light_sources(ClImage& level, int index, const ClImage& evm, const Restoration& how,
                           const ClImage& mask) {
  const cv::Mat darkest = evm.to_mat();
  const cv::Mat lights = darkest > kLightSourceLevel;
  const float dst_b = region_mean(level_as_bytes(level), lights);
  const float evm_b = region_mean(darkest, lights);
  report(format_text("layer: %d    dst_b: %f    evm_b:  %f", index, dst_b, evm_b), how.prints);
  // The lights are restored where they came out darker than the darkest frame shows them. Lights
  // that came out a little brighter are restored in part, so that a sub-pixel shift, which can
  // turn a deficit of a tenth of a level into a surplus, does not switch the whole mix off.
  constexpr float kSurplusLeftAlone = 2;  // grey levels
  const float deficit = evm_b - dst_b;
  if (evm_b > how.min_evm_level && deficit > -kSurplusLeftAlone) {
    report("-------------IN MIX EVM-------------", how.prints);
    const float strength = std::min(1 + deficit / kSurplusLeftAlone, 1.0f);
    ocl_mix_evm_mask(level, evm, make_lut(scaled(bell_curve(dst_b, how.spread), strength)), mask);
  }
}

}  // namespace qohdr
