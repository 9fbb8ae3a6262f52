// A cable 7 pixels wide against a sky, above shadows, with the levels of a real bracket at -24, -12
// and 0 EV: the darker frames show it dark, and the reference's clipped sky blooms over it and
// leaves it pale. Against their sky the darker frames show it at 6 % (11 of 183).
#pragma once

#include <array>

#include <opencv2/core.hpp>

namespace qohdr::test::cable {

struct Exposure {
  int sky;
  std::array<int, 7> cable;  // across it
  int shadows;
};

inline constexpr Exposure kBracket[] = {{183, {155, 61, 24, 11, 25, 78, 141}, 10},
                                        {253, {228, 115, 59, 37, 61, 127, 203}, 40},
                                        {255, {240, 215, 174, 144, 157, 201, 236}, 120}};

// `exposure` painted over the whole of the 8-bit `luma`: the cable from `column` rightwards, the
// shadows from `row` down.
inline void paint(cv::Mat& luma, const Exposure& exposure, int column, int row) {
  luma = cv::Scalar(exposure.sky);
  for (int k = 0; k < static_cast<int>(exposure.cable.size()); ++k) {
    luma.col(column + k) = exposure.cable[k];
  }
  luma.rowRange(row, luma.rows) = exposure.shadows;
}

}  // namespace qohdr::test::cable
