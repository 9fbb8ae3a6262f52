/*
 * Uploads curve tables as one-row GPU images, in half floats or in 8 bits. The other makers
 * compute a table on the CPU and pass it to the half-float one.
 */
#include "fusion/curves/tone_lut.h"

#include "fusion/curves/curve_tuning.h"

namespace qohdr {
namespace {

// Wraps the curve's own memory without copying it, so the row must be used while `curve` is alive.
cv::Mat as_row(const CurveTable& curve) { return cv::Mat(curve).reshape(1, 1); }

}  // namespace

ClImage make_lut(const CurveTable& curve) {
  ClImage lut;
  lut.create_16f_copy_mat(as_row(curve));
  return lut;
}

FrameLuts::FrameLuts(const std::vector<CurveTable>& curves) {
  // Keeps the order of the curves, so table i belongs to curve i.
  for (const CurveTable& curve : curves) luts_.push_back(make_lut(curve));
}

ClImage make_8u_lut(const CurveTable& curve) {
  cv::Mat levels;
  as_row(curve).convertTo(levels, CV_8U);
  return ClImage(levels);
}

ClImage fill_lut_from_curve(const std::function<float(int)>& curve) {
  return make_lut(tabulate(curve));
}

ClImage get_lut(int left_node, int right_node, float sigma_left, float sigma_right) {
  return make_lut(plateau_curve(left_node, right_node, sigma_left, sigma_right));
}

ClImage get_lut(int mean, float sigma, const std::string& type, float scale) {
  // table() asserts a positive scale and floors the weights at kMinWeight.
  return make_lut(NamedCurve{mean, sigma, type, scale}.table());
}

ClImage get_lut_from_node(const Tuning& node, int default_median, float default_sigma,
                          const std::string& default_type) {
  // The centre is read from "median" here, whereas NamedCurve::tuned_by() reads "mean".
  return get_lut(node["median"].value_or(default_median), node["sigma"].value_or(default_sigma),
                 node["type"].value_or(default_type), node["scale"].value_or(1.0f));
}

}  // namespace qohdr
