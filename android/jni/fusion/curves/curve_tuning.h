// Weight curves as the tuning file describes them.
#pragma once

#include <string>

#include "fusion/curves/curve_table.h"
#include "support/log.h"
#include "support/tuning.h"

namespace qohdr {

// A Gaussian of a named type: "normal", "leftmax" (1 up to the mean) or "rightmax" (1 from it on).
// It is scaled and floored; any other type is 1 everywhere.
struct NamedCurve {
  int mean = 128;
  float sigma = 36;  // standard deviation, in levels
  std::string type = "normal";
  float scale = 1;  // must be positive

  // This curve with the keys that `node` has.
  NamedCurve tuned_by(const Tuning& node) const;
  CurveTable table() const;
  std::string text() const;
};

// 1 between the nodes, with Gaussian flanks.
struct PlateauCurve {
  int left_node = 128;
  int right_node = 128;
  float sigma_left = kSpreadOfSigma36;  // spreads, in spite of the keys' names
  float sigma_right = kSpreadOfSigma36;
  float scale = 1;  // is read and logged, but does not enter the table

  PlateauCurve tuned_by(const Tuning& node) const;
  CurveTable table() const;
  std::string text() const;
};

// `table` becomes `shipped` as `section[key]` tunes it, if the section has that key; otherwise it
// keeps what it holds. `source` names the section in the log.
template <class Curve>
void tune_table(const Tuning& section, const char* key, const Curve& shipped, CurveTable& table,
                const char* source) {
  const Tuning node = section[key];
  if (!node) return;
  const Curve curve = shipped.tuned_by(node);
  HDR_LOGD("yaml %s read value, %s", source, curve.text().c_str());
  table = curve.table();
}

}  // namespace qohdr
