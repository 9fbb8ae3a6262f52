// The selfie's brightness match, applied where it serves: to the mid-tones that it was measured on,
// not to the sky that the darker frames held where the reference is burnt out.
#pragma once

#include <opencv2/core.hpp>

#include "fusion/stages/linear_match.h"
#include "gpu/cl_image.h"

namespace qohdr::selfie {

// Where the reference burns out, as the darkest frame shows it.
struct ReferenceClip {
  float darkest_level = 0;  // the darkest frame's level in the light at which the reference clips
  float burnt_share = 0;    // of the picture, where the reference is burnt out
};

// From eighth-size 8-bit luma of the reference and the darkest frame. The darkest frame's level at
// the clip is read from the pixels that the reference shows just below it: gamma keeps the ratio
// of two exposures' levels the same at every light.
ReferenceClip find_reference_clip(const cv::Mat& reference, const cv::Mat& darkest);

// Applies `match` to `fused` (half float), its highlights rolling off with a gain increment of at
// most `max_mul`, but withdraws it as the scene's light rises through the reference's clip, which
// `darkest` (8-bit luma of the same size, as the blend took it) measures, smoothed within each
// surface so that a surface's texture keeps the match's gain. From well below the clip to well
// above it the lift fades out in proportion to that light, slower than the tone rises, so
// that the tone keeps rising through the clip, and the sky that the darker frames held there keeps
// their tones: the match, fitted to the reference's mid-tones, knows nothing of it, and lifting it
// would carry it back to white. That sky is only stretched by a gain, no larger than the match's,
// as far as its brightest level nears white. The picture's mid-tones keep the whole lift, a face
// next to a burnt sky as much as one far from it. Where the reference burns out next to nothing,
// the match is applied everywhere.
void apply_match_leaving_burnt_sky(const LinearMatch& match, const ReferenceClip& clip,
                                   const ClImage& darkest, ClImage& fused, float max_mul);

}  // namespace qohdr::selfie
