/*
 * Turns sections of the tuning file into weight tables. A shipped curve is first overlaid with the
 * keys that a node has, which gives a new curve and leaves the shipped one alone; that curve then
 * yields its log text and its table.
 */
#include "fusion/curves/curve_tuning.h"

#include "support/check.h"
#include "support/text.h"

namespace qohdr {

NamedCurve NamedCurve::tuned_by(const Tuning& node) const {
  // The values are matched to the members by position, so their order must follow the declaration.
  return {node["mean"].value_or(mean), node["sigma"].value_or(sigma), node["type"].value_or(type),
          node["scale"].value_or(scale)};
}

CurveTable NamedCurve::table() const {
  QO_ASSERT(scale > 0);
  // The default sigma of 36 gives 2592, which is kSpreadOfSigma36.
  const float spread = 2 * sigma * sigma;
  if (type == "normal") return floored(bell_curve(mean, spread), scale);
  if (type == "leftmax") return floored(falling_curve(mean, spread), scale);
  if (type == "rightmax") return floored(rising_curve(mean, spread), scale);
  // An unknown type also skips the scale, so its weight is 1 even if `scale` is 2.
  return tabulate([](int) { return 1; });
}

std::string NamedCurve::text() const {
  return format_text("%d, %f, %s, %f", mean, sigma, type.c_str(), scale);
}

PlateauCurve PlateauCurve::tuned_by(const Tuning& node) const {
  return {node["left_node"].value_or(left_node), node["right_node"].value_or(right_node),
          node["sigma_left"].value_or(sigma_left), node["sigma_right"].value_or(sigma_right),
          node["scale"].value_or(scale)};
}

CurveTable PlateauCurve::table() const {
  // Unlike the named curves, this one is not floored, so its weights can fall below kMinWeight far
  // from the nodes.
  return plateau_curve(left_node, right_node, sigma_left, sigma_right);
}

std::string PlateauCurve::text() const {
  return format_text("%d, %d, %f, %f, %f", left_node, right_node, sigma_left, sigma_right, scale);
}

}  // namespace qohdr
