#include "fusion/collapse/tone_match.h"

#include <algorithm>

#include "fusion/collapse/level_steps.h"
#include "fusion/statistics/face_region.h"
#include "fusion/statistics/tone_fit.h"
#include "image/smooth_ramp.h"
#include "support/log.h"

namespace qohdr {

// The fused bytes are a snapshot, so build this after the range fit; later changes to the level do
// not show in it.
ToneImages::ToneImages(const ClImage& level, const ClImage& darkest, const ClImage& reference,
                       const ClImage& brightest)
    : fused(level_as_bytes(level)),
      evm(darkest.to_mat()),
      ev0(reference.to_mat()),
      evp(brightest.to_mat()) {}

RegionMeans ToneImages::dark_anchor() const {
  return getDartRegionMap(ev0, fused, evp, kDarkPercent);
}

ToneImages::FaceAnchor ToneImages::face_anchor(const cv::Mat& face,
                                               Face_relate_para& face_para) const {
  RegionMeans means = getFaceRegionMap(ev0, fused, face, face_para);
  const float aimed = aim_for_backlit_face(means.ev0, ev0, evp, face);
  const bool backlit = aimed > means.ev0;
  // The aim for a clipped face is tried only if the backlit one raised nothing, and the backlit
  // flag then stays false even if this aim moves the target.
  means.ev0 = backlit ? aimed : aim_for_clipped_face(means.ev0, ev0, {&evm, &evp}, face);
  return {means, backlit};
}

namespace {

constexpr float kWhite = 255;

}  // namespace

// The two inputs must differ, as their distance is the divisor. Taking 100 to 90 and 200 to 210
// gives slope 1.2 and intercept -30.
ToneLine line_between(float from, float from_level, float to, float to_level) {
  const float slope = (to_level - from_level) / (to - from);
  return {slope, from_level - slope * from};
}

float highlight_draw_back(RegionMeans bright, float ev0_expo_area, float fades_from,
                          float fades_by) {
  constexpr float kMostDrawBack = 20;  // grey levels
  const float share = smooth_ramp(kDimHighlights, kDimHighlights + kMostDrawBack, bright.fused) *
                      (1 - smooth_ramp(fades_from, fades_by, ev0_expo_area));
  // Highlights fused at 230 over a reference of 215, with nothing clipped, have a full share and
  // are drawn by 15; over a reference of 200 the cap holds the draw to 20.
  const float draw = share * std::min(bright.fused - bright.ev0, kMostDrawBack);
  HDR_LOGD("draw back: %f:%f by %f\n", bright.ev0, bright.fused, draw);
  // Highlights at white give 0 because draw_back_highlights() runs a line from them to white,
  // which would have no length. A region no brighter than the reference gives 0 as well, so
  // nothing is lifted.
  return draw <= 0 || bright.fused >= kWhite ? 0 : draw;
}

void draw_back_highlights(ClImage& level, RegionMeans bright, float draw) {
  constexpr float kMidGrey = 128;
  const float target = bright.fused - draw;
  // For 230 drawn by 15, the target is 215 and the bend 171.5. From there the curve climbs at
  // about 0.74 to the target and then at 1.6, so that 255 is reached again.
  const float bend = (kMidGrey + target) / 2;
  const ToneLine towards = line_between(bend, bend, bright.fused, target);
  const ToneLine to_white = line_between(bright.fused, target, kWhite, kWhite);
  ocl_PWL_lighten(level, {{}, towards, to_white, bend, bright.fused});
}

RegionMeans with_face_pull(RegionMeans means, const cv::Mat& face, const Face_relate_para& record,
                           const std::function<RegionMeans(Face_relate_para&)>& scene_mid) {
  const float pull = face_pull(face);
  // At full pull the scene is not measured at all. Otherwise a pull of 0.25 with a face at 160 and
  // a scene at 120 gives 130.
  if (pull >= 1) return means;
  Face_relate_para unkept = record;
  const RegionMeans scene = scene_mid(unkept);
  HDR_LOGD("face pull %f: face %f:%f, scene %f:%f\n", pull, means.ev0, means.fused, scene.ev0,
           scene.fused);
  return {scene.ev0 + pull * (means.ev0 - scene.ev0),
          scene.fused + pull * (means.fused - scene.fused)};
}

RegionMeans ToneImages::bright_anchor(const cv::Mat& ev_m10, float& ev_m10_bright) const {
  return getBrightRegionMap(ev0, fused, evm, ev_m10, &ev_m10_bright, kBrightPercent);
}

PiecewiseLine fit_tone_lines(const Face_relate_para& face_para, bool& use_PWL,
                             const ToneAnchors& anchors, float mid_floor, float bright_floor) {
  constexpr float kMostBlackLift = 30;
  const ToneLine line1 = calc_evm_slope_intercept(face_para, use_PWL, anchors.mid, anchors.dark,
                                                  kMostBlackLift, mid_floor);
  const ToneLine line2 = calc_evm_slope_intercept(face_para, use_PWL, anchors.bright, anchors.mid,
                                                  kUpperSegment, bright_floor);
  return {line1, line1, line2, anchors.dark.fused, anchors.mid.fused};
}

ToneLine foot_from_black(const PiecewiseLine& curve) {
  // With the node at black there is no room for a foot, and it counts as flat.
  return {curve.node_0 > 0 ? curve.line1.at(curve.node_0) / curve.node_0 : 0, 0};
}

PiecewiseLine fit_footed_lines(const Face_relate_para& face_para, bool& use_PWL,
                               const ToneAnchors& anchors, float bright_floor) {
  constexpr float kInterceptWithoutFoot = -5;
  PiecewiseLine curve = fit_tone_lines(face_para, use_PWL, anchors, 1, bright_floor);
  HDR_LOGD("Caculate LINE %f:%f %f:%f\n", curve.line1.slope, curve.line1.intercept,
           curve.line2.slope, curve.line2.intercept);
  if (curve.line1.intercept <= kInterceptWithoutFoot) curve.line0 = foot_from_black(curve);
  HDR_LOGD("mid_map %f:%f line0: %f:%f\n", anchors.mid.ev0, anchors.mid.fused, curve.line0.slope,
           curve.line0.intercept);
  return curve;
}

void straighten_shadows(PiecewiseLine& curve, RegionMeans mid) {
  curve.line0 = curve.line1 = {mid.fused > 0 ? mid.ev0 / mid.fused : 1, 0};
}

bool fit_foot(PiecewiseLine& curve, RegionMeans mid) {
  curve.line0 = foot_from_black(curve);
  if (curve.line0.slope < kFlattestFoot) straighten_shadows(curve, mid);
  return curve.line0.slope >= kFlattestFoot;
}

void lighten_linearly(ClImage& level, const ToneImages& images, float most_offset,
                      float most_recovered_gain, HighlightRollOff roll_off) {
  HDR_LOGD("lighten begin:linear\n");
  calc_mul_minus_adjust(images.evm, images.ev0, images.evp, level, most_offset, most_recovered_gain,
                        roll_off);
}

void record_tone_lines(exif_needed_info& info, bool second_pass, bool use_PWL,
                       const PiecewiseLine& curve) {
  (second_pass ? info.is_use_PWL_2nd : info.is_use_PWL_1st) = use_PWL;
  (second_pass ? info.pwl_2nd_line1_first : info.pwl_1st_line1_first) = curve.line1.slope;
  (second_pass ? info.pwl_2nd_line1_second : info.pwl_1st_line1_second) = curve.line1.intercept;
  (second_pass ? info.pwl_2nd_line2_first : info.pwl_1st_line2_first) = curve.line2.slope;
  (second_pass ? info.pwl_2nd_line2_second : info.pwl_1st_line2_second) = curve.line2.intercept;
}

}  // namespace qohdr
