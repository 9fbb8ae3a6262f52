// Curves on the GPU: images of 256 x 1 entries, in which the kernels look levels up.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "fusion/curves/curve_table.h"
#include "gpu/cl_image.h"
#include "gpu/ops/frame_lists.h"
#include "support/tuning.h"

namespace qohdr {

// In half floats.
ClImage make_lut(const CurveTable& curve);

// The half-float tables of several frames.
class FrameLuts {
 public:
  FrameLuts() = default;
  explicit FrameLuts(const std::vector<CurveTable>& curves);

  operator Tables() const { return {luts_.begin(), luts_.end()}; }

 private:
  std::vector<ClImage> luts_;
};

// Rounded and saturated to CV_8UC1.
ClImage make_8u_lut(const CurveTable& curve);

// No capture calls this; only the interface keeps it.
ClImage fill_lut_from_curve(const std::function<float(int)>& curve);

// 1 between the nodes. `sigma_left` and `sigma_right` are the spreads of the flanks, 2 sigma^2.
ClImage get_lut(int left_node, int right_node, float sigma_left, float sigma_right);

// A NamedCurve: "normal", "leftmax" or "rightmax".
ClImage get_lut(int mean, float sigma, const std::string& type, float scale = 1);

// The named curve with the keys "median", "sigma", "type" and "scale" of `node`.
// No capture calls this; its tests do.
ClImage get_lut_from_node(const Tuning& node, int default_median, float default_sigma,
                          const std::string& default_type);

}  // namespace qohdr
