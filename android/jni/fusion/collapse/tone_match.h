// The drivers' tone matching. On one coarse level, three anchors (shadows, mid-tones or the face,
// and highlights) say how the fused luma stands to the reference, and three lines take it there.
#pragma once

#include <qohdr/qohdr.h>

#include <functional>
#include <opencv2/core.hpp>

#include "fusion/statistics/face_lock.h"
#include "fusion/statistics/regions.h"
#include "fusion/statistics/tone_fit.h"
#include "gpu/cl_image.h"
#include "gpu/ops/tone_curve.h"

namespace qohdr {

// The level of the fused pyramid on which tones are matched.
inline constexpr int kToneLevel = 2;

// A share of the reference clipped below which the tone matching counts it as clipped nowhere.
inline constexpr double kNothingClipped = 0.001;

// Fused highlights from here up are drawn towards the reference's (grey levels).
inline constexpr float kDimHighlights = 200;

// That level and the exposures at its size, as CV_8UC1 in host memory.
struct ToneImages {
  ToneImages(const ClImage& level, const ClImage& darkest, const ClImage& reference,
             const ClImage& brightest);

  // The face's means (getFaceRegionMap()), their reference level aimed as aim_for_backlit_face()
  // says, or else as aim_for_clipped_face() says.
  struct FaceAnchor {
    RegionMeans means;
    bool backlit;  // the target was aimed above the reference's level
  };

  RegionMeans dark_anchor() const;
  FaceAnchor face_anchor(const cv::Mat& face, Face_relate_para& face_para) const;
  // `ev_m10_bright` receives the mean of `ev_m10` in the highlights.
  RegionMeans bright_anchor(const cv::Mat& ev_m10, float& ev_m10_bright) const;

  cv::Mat fused;
  cv::Mat evm;
  cv::Mat ev0;
  cv::Mat evp;
};

// The middle anchor of a capture with a face: the face's `means`, drawn towards the scene's
// mid-tones, which `scene_mid` measures, as far as the face falls short of its full pull
// (face_pull()). Where a face stands in for the scene's choice of mid-tones, that choice is kept
// out of the record: `scene_mid` makes it on a copy of `record`.
RegionMeans with_face_pull(RegionMeans means, const cv::Mat& face, const Face_relate_para& record,
                           const std::function<RegionMeans(Face_relate_para&)>& scene_mid);

struct ToneAnchors {
  RegionMeans dark;
  RegionMeans mid;
  RegionMeans bright;
  bool backlit_face = false;  // the middle anchor is a face aimed above the reference's level
};

// Lines 1 and 2 through the anchors, no flatter than their floors; line 0 continues line 1. Clears
// `use_PWL` if either is implausible.
PiecewiseLine fit_tone_lines(const Face_relate_para& face_para, bool& use_PWL,
                             const ToneAnchors& anchors, float mid_floor, float bright_floor);

// The line through two points of a curve: `from` taken to `from_level`, `to` to `to_level`.
ToneLine line_between(float from, float from_level, float to, float to_level);

// Line 0 from black to where line 1 starts, so that a low line 1 does not clip the shadows.
ToneLine foot_from_black(const PiecewiseLine& curve);

// fit_tone_lines(), with a foot if line 1 would clip more than the deepest shadows.
PiecewiseLine fit_footed_lines(const Face_relate_para& face_para, bool& use_PWL,
                               const ToneAnchors& anchors, float bright_floor);

// The foot falls, or has no room because the dark anchor is at black.
inline bool foot_fails(const PiecewiseLine& curve) { return curve.line0.slope <= 0; }

// Replaces lines 0 and 1 by the one from black through the middle anchor.
void straighten_shadows(PiecewiseLine& curve, RegionMeans mid);

// A foot flatter than this would lose the shadows.
inline constexpr float kFlattestFoot = 0.6f;

// Gives the curve its foot, and straightens the shadows if that is too flat. False if they still
// are.
bool fit_foot(PiecewiseLine& curve, RegionMeans mid);

// Matches `level` to the reference by a straight gain and offset in place of the curve, as
// calc_mul_minus_adjust() does: the shadows by an offset of at most `most_offset`, and the
// highlights, where they are recovered ones, by a gain of at most `most_recovered_gain`, which
// `roll_off` may bend below the brightest of them.
void lighten_linearly(ClImage& level, const ToneImages& images, float most_offset = 0,
                      float most_recovered_gain = kMostHighlightGain,
                      HighlightRollOff roll_off = HighlightRollOff::kNone);

// Where the reference holds the whole scene below white, the tone matching keeps the fused
// highlights where the fusion left them and its gain only lifts, so nothing takes back what the
// range lines and the brighter frames added to them. A sunlit surface of strong colour that the
// reference holds below white would then come out so near white that its strongest channel passes
// it and clips. So fused highlights whose `bright` region came out above the reference's are drawn
// back to its level in `level`, a half-float image of any size, by at most 20 levels. The curve
// bends from halfway between mid-grey and that level, so that the mid-tones and the lower
// highlights keep their level and their colour; white stays white, and nothing is lifted. The draw
// grows in as the fused highlights pass kDimHighlights and fades out as the reference's clipped
// share `ev0_expo_area` nears kNothingClipped, where the tone matching takes over: a scene on
// either side of those, or a moving thing that takes it across, must not come out suddenly darker.
// highlight_draw_back() gives how far, in grey levels: 0 where nothing is drawn back. A caller
// whose `bright` region leaves the reference's clipped pixels out may draw back while a little is
// clipped: the draw then fades out between the shares `fades_from` and `fades_by`.
float highlight_draw_back(RegionMeans bright, float ev0_expo_area, float fades_from = 0,
                          float fades_by = kNothingClipped);
void draw_back_highlights(ClImage& level, RegionMeans bright, float draw);

// False where the reference's clipped share `ev0_expo_area` leaves nothing to draw back, so that
// `bright` need not be measured.
inline bool may_draw_back_highlights(float ev0_expo_area) {
  return ev0_expo_area < kNothingClipped;
}

// Notes the curve in the capture's debug record, as that of the first or of the second pass.
void record_tone_lines(exif_needed_info& debug_info, bool second_pass, bool use_PWL,
                       const PiecewiseLine& curve);

}  // namespace qohdr
