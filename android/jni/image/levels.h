// The levels of an 8-bit plane.
#pragma once

namespace qohdr {

// The levels of a CV_8U channel or luma plane: the entries of a table over its values.
inline constexpr int kLevels = 256;

}  // namespace qohdr
