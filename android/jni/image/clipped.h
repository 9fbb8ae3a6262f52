// The level from which an 8-bit pixel is clipped.
#pragma once

namespace qohdr {

// Grey levels, of a luma or of a channel, from which a pixel counts as clipped: white, whose tones
// no curve tells apart. A pixel whose darkest channel reaches it is white in all three.
inline constexpr int kClippedLevel = 250;

}  // namespace qohdr
