// How a camera's colours change with exposure. Through a plain gamma curve a frame's chroma scales
// with its luma, one stop darker both shrink alike; a tone curve that pales highlights makes the
// brighter frame's colours weaker than that. The chroma merge brings every frame to the fused luma
// by the same law, so that the frames agree on each colour whatever their weights.
#pragma once

#include <opencv2/core.hpp>
#include <span>

namespace qohdr {

// A frame's luma (CV_8UC1) and chroma (CV_8UC2, about 128) at one small size.
struct ColourThumbnail {
  cv::Mat luma;
  cv::Mat chroma;
};

// The part of the change in luma between two exposures that their chroma follows, measured where
// the frames of a bracket show the same colour, neither clipped nor near black, at levels far
// enough apart. Seen from the darker frame at level y, the brighter one at b shows its chroma times
//   r / ((1 - follow) * r + follow),  r = (b + 8) / (y + 8),
// the law by which the chroma merge carries a frame to the fused level. 0 to 1; `fallback` where
// the bracket shows too few such colours.
float measure_chroma_follow(std::span<const ColourThumbnail> frames, float fallback);

}  // namespace qohdr
