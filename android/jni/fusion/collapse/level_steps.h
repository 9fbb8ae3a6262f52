// The steps from which the blend drivers are made. A driver walks a fused Laplacian pyramid from
// its coarsest level to its finest; each step works in place on one half-float level.
#pragma once

#include <functional>
#include <vector>

#include "fusion/curves/curve_table.h"
#include "fusion/statistics/face_lock.h"
#include "gpu/cl_image.h"
#include "gpu/ops/statistics.h"
#include "gpu/ops/tone_curve.h"
#include "support/tuning.h"

namespace qohdr {

// The number of levels of a pyramid, which collapse() checks.
inline int level_count(const SharedImages& pyr) { return static_cast<int>(pyr.size()); }

// Entry `index` of a pyramid, which must hold an image.
ClImage& level_at(const SharedImages& pyr, int index);

// One level of a collapse, as the walk from the coarsest level hands it to a driver's step.
struct CollapseStep {
  const SharedImages& pyramid;  // the fused pyramid, summed in place
  int index;                    // of the level to sum now: the count less 2 first, 0 the finest
  int count;                    // the pyramid's levels

  ClImage& level() const { return level_at(pyramid, index); }

  // The steps before this one.
  int from_coarsest() const { return count - 2 - index; }
};

// Sums a fused pyramid up, from the level below its coarsest to its finest. `step` expands each
// level from the one above it and does what its driver does at that level. Throws unless the
// finest level is there and half float.
void collapse(const SharedImages& cli_pyr, const std::function<void(const CollapseStep&)>& step);

// A half-float level as CV_8UC1 in host memory.
cv::Mat level_as_bytes(const ClImage& level);

// ---- Expansion: afterwards entry `level` holds the picture at that scale. ----

// The factor that sharpens the detail of one fine level.
inline constexpr float kDetailBoost = 1.1f;

void expand_level(const SharedImages& cli_pyr, int level, float detail_gain = 1);

// The rear camera's expansion. Levels 1 to 3 lose their dark halos where `ev0_level` is below
// `thre`, the more so the finer they are than level `decay_top`; level 0 is sharpened. Level 0 and
// a coarser level whose `bases` entry is given have their detail brought to that base
// (oclPyrUp_mad_to_base()). A pyramid that has bases above level 0 keeps levels 1 to 3 from any
// undershoot of `ev0_level` below kHeldShadows (see there), whatever `thre`. At the levels with a
// base that span as much of the frame as the eighth- and sixteenth-size levels of 2048 x 1536, the
// detail in the sky that the reference clips is raised towards the level that the coarser levels
// brightened the sky to. Level 0 holds its shadows so only beside the whites of
// `brightest_nearby`, if it is given (see there).
void expand_rear_level(const SharedImages& cli_pyr, int level, const ClImage& ev0_level,
                       int decay_top, float thre, const SharedImages& bases = {},
                       const ClImage* brightest_nearby = nullptr);

// The finest levels hold the shadows that the brighter frames give beside a white that they clip
// within this many pixels of a 2048 x 1536 frame.
inline constexpr int kShadowsHeldNearWhite = 6;

// The brightest pixels within kShadowsHeldNearWhite of each of `half_size_level`, the brightest
// frame's 8-bit level at half its size, for oclPyrUp_mad_to_base() and the finest level's step.
SharedImage brightest_nearby(const ClImage& half_size_level);

// Whether expand_rear_level() brings the detail of `level` to its entry in `bases`.
bool brings_detail_to_base(const SharedImages& bases, int level);

// ---- Range: the blend leaves values beyond 0 to 255, which are pulled back. ----

RangeExcess limited(RangeExcess excess, float max_scale1, float max_scale2);

// The limits that a section of the tuning file sets under "collapse".
RangeExcess read_range_limits(const Tuning& section, const char* log_name);

// Under the face lock, entry `step` of `stored` if there is one. Otherwise `measured`, which
// without the lock is appended.
RangeExcess latch_range(const Face_relate_para& face_para, std::vector<RangeExcess>& stored,
                        int step, RangeExcess measured);

// Both excesses flatten the line, and the undershoot lifts it: the smaller the powers, the more.
ToneLine range_line(RangeExcess excess, double lift_power, double suppress_para = 0.9);

// Applies `line` to the level, and returns it for the finer levels' detail to follow (CarriedGain).
ToneLine apply_line(ClImage& level, ToneLine line);

// The range line lifts a level out of the undershoot of its detail, which a strong edge leaves on
// its dark side, and flattens the whole level for it. Where the reference has clipped highlights to
// recover, that would wash out what the darker frames show of them, and push what overshoots white
// further over it, where it is clipped flat: the lift then fades out by mid-grey, and above it only
// the overshoot flattens the level. `spared`, from 0 to 1, is how much of the lift the levels above
// mid-grey are spared: the level takes that share of the faded line and the rest of the whole one.
// Returns the whole line.
ToneLine apply_range(ClImage& level, RangeExcess excess, double lift_power, float spared);

// A share of the reference clipped: below it, the rear camera's reference has few highlights for
// the darker frames to recover, and HighlightsSpared spares none.
inline constexpr double kLittleClipped = 0.02;

// How much of the range line's lift the highlights are spared, where the reference is the brightest
// frame, from the share of it that is clipped. The share grows with the frame's size for the same
// picture, since a larger frame's thumbnail pixel covers less of it, and moves when a small thing
// covers a little of what is clipped; spared all at once from one share on, the lift would leave a
// picture about 20 levels darker as a frame grew past that share or a small thing left it. So they
// are spared gradually from the share at which the rear camera's are, and the whole lift only where
// much is clipped, as around a low sun.
//
// Where the reference is white over most of its frame, though, the white is the picture's main
// tone and not a highlight in it: a sky or a wall that the darker frames hold well below white
// would stay at their grey while the shadows rose, and the whole picture would come out flat and
// dull. There a level is spared only as far as the whole line would carry some of it over white,
// where it is clipped flat, or over `ceiling`, where that lies below white: level by level, the
// whole lines would carry the brightest thing in the picture, an overcast sky that the darker
// frames hold, to just short of white, where it stands flat and pale. A level that the whole line
// carries over neither takes the whole lift.
struct HighlightsSpared {
  float clipped = 0;    // the share of the reference that is clipped
  float white = 0;      // the share of it that reads white, noise and all
  float ceiling = 255;  // grey levels, white by default

  // The share, from 0 to 1, of the lift of the range line of `excess` and `lift_power` that `level`
  // is spared.
  float of(const ClImage& level, RangeExcess excess, double lift_power) const;
};

// What the range lines of one collapse have done to the picture's contrast so far. A line narrows
// the gain of the picture as summed up to its level; the detail of every finer level, added to it
// later, must be narrowed alike. Otherwise only the coarse tones are flattened while an edge keeps
// its full step, and next to a dark edge the bright side stands above its level further out: a
// glow along the edge some tens of pixels wide where the quarter-size and coarser levels keep it,
// and a bright rim a few pixels wide where the two finest do.
class CarriedGain {
 public:
  // Counted in the frames' pyramids, the coarsest level whose line the detail follows. The lines of
  // coarser levels, whose pixels span more than 32 of the frames', shape the scene's broad tones, a
  // bright slope lifted beside a dark one, which no edge shows as a glow.
  static constexpr int kCoarsestCarriedLevel = 5;

  // `gain` is what the lines of an earlier collapse, whose result is the coarsest level here, left
  // on the picture's contrast. A driver whose levels span as much of any frame may move
  // `coarsest_carried` with the frame.
  explicit CarriedGain(float gain = 1, int coarsest_carried = kCoarsestCarriedLevel)
      : gain_(gain), coarsest_carried_(coarsest_carried) {}

  // The share of its step that an edge keeps after the lines so far.
  float gain() const { return gain_; }

  // Whether the detail follows the line of the frames' level `level`.
  bool follows(int level) const { return level <= coarsest_carried_; }

  // The gain of a level's detail, which its own `boost` sharpens.
  float of_detail(float boost = 1) const { return boost * gain_; }

  // `line` was applied at level `level` to the picture as summed so far.
  void narrow(ToneLine line, int level) {
    if (level <= coarsest_carried_) gain_ *= line.slope;
  }

 private:
  float gain_;
  int coarsest_carried_;
};

// A tone match lifts one coarse level pixel by pixel, but a pixel there holds the blur of a dark
// edge and the bright side beside it. A curve that lifts the shadows and mid-tones far more than
// the highlights then gives the bright side within a few of that level's pixels part of that lift:
// a pale rim along a rock against the sky, which the finer levels' detail, made without the lift,
// does not take back. So the lift is noted as it is made and, once the collapse is done, a pixel
// beside an edge of that level that stands brighter than the level it was expanded from is lifted
// no more than its own value would be. The dark side, and finer texture, keep the coarse lift and
// with it their contrast.
class CoarseLift {
 public:
  // Grey levels by which a pixel stands brighter than the blur beneath it, from which it starts to
  // be held to its own lift and by which it is held wholly.
  static constexpr float kApartFrom = 2;
  static constexpr float kApartBy = 8;
  // The same for the steps within 3 x 3 pixels of the lifted level that make an edge of it.
  static constexpr float kEdgeFrom = 24;
  static constexpr float kEdgeBy = 64;

  // A lift whose edges count only where their bright side, within the same 3 x 3 pixels, is a
  // highlight of `highlights` grey levels or more (from kHighlightSpan below it on); by default
  // every edge counts.
  static constexpr float kHighlightSpan = 32;
  explicit CoarseLift(float highlights = 0) : highlights_(highlights) {}

  // Around the lift of the collapse's level `index`. Lifts noted on several levels, each the next
  // finer one and before the note is spent, are taken as one, made on the finest of them: each
  // finer level is noted as it would be without the coarser lifts.
  void note_before(const ClImage& level, int index);
  void note_after(const ClImage& level);

  // The level `at` of `pyramid`, by default the finest once the collapse is done, and summed so
  // far, held under `ceiling` if one is given; then the note is spent. Without a lift noted the
  // level is left alone.
  void apply(const SharedImages& pyramid, int at = 0, const LiftCeiling* ceiling = nullptr);

 private:
  float highlights_;
  int index_ = -1;
  ClImage before_;
  cv::Mat untoned_;  // before_, read back once for the edges and the lift by grey level
  ClImage edge_;     // 0 to 1, how far an edge of the lifted level lies under each of its pixels
  ClImage lift_;
  ClImage lift_table_;
};

// The highlights whose sky beside a dark mass the lines of the coarsest levels leave hazed, held
// by a CoarseLift around those lines; the mid-tones, a sea beside dark rocks, keep their broad
// lift.
inline constexpr float kHazedHighlights = 232;

// Measures how far the level leaves its range, holds that to `limits`, and applies the range line
// of `lift_power`, which it returns.
ToneLine fit_range_by_line(ClImage& level, RangeExcess limits, double lift_power);

// fit_range_by_line with the front camera's line, which lifts the shadows most.
ToneLine fit_selfie_range(ClImage& level, RangeExcess limits);

// The level's largest value.
double level_maximum(const ClImage& level);

// Bends the levels from `node` up to `maximum` down towards the node.
void compress_highlights(ClImage& level, int index, double maximum, int node);

// ---- Restoration: a light source that is white even in the darkest frame must not turn grey. ----

// Grey levels of the darkest frame above which a pixel belongs to a light source.
inline constexpr int kLightSourceLevel = 245;

struct Restoration {
  float min_evm_level = 250;        // their mean in the darkest frame, above which it acts
  float spread = kSpreadOfSigma36;  // of the bell, around their fused level, that is mixed in
  bool prints = false;              // reports on standard output, not in the log
};

// `evm` is the darkest frame at the level's size, and `mask`, unless empty, where it is trusted.
void restore_light_sources(ClImage& level, int index, const ClImage& evm, const Restoration& how,
                           const ClImage& mask = {});

}  // namespace qohdr
