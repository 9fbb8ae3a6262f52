// The stages of the zero-minus-minus pipeline.
#pragma once

#include <opencv2/core.hpp>

#include "fusion/stages/merge_state.h"
#include "fusion/stages/pyramid_blend.h"
#include "fusion/statistics/face_lock.h"

namespace qohdr::bokeh {

// The person in the picture.
struct Portrait {
  cv::Mat mask;       // 0 to 255, of any size
  cv::Mat mid_tones;  // 1 where the reference exposes the person well, at the thumbnails' size
  bool valid_roi;     // whether there is enough of that to steer by
};

// A frame's luma at an eighth of its size, averaged where the other pipelines pick pixels. A frame
// larger than 2048 x 1536 is shrunk to as many pixels as that one's eighth, so that its highlights
// are read over as much of the scene as there, not as sharper and brighter spots.
cv::Mat smooth_thumbnail(const MergeState& state, int frame);

// The half-float luma at full size. `reference` indexes the reference's pyramid, which must come
// after the other frame's when there are two. `dark_masks` may have any size. Each phase's range
// corrections are latched in `lock`.
SharedImage blend_in_three_phases(const SharedPyramids& pyramids, int reference,
                                  const SharedImages& dark_masks, const Portrait& portrait,
                                  Face_relate_para& lock);

// Brings the fused highlights, and the person, back towards the reference's brightness. The gain
// and offset are latched in `lock`.
void match_fused_brightness(const MergeState& state, const Portrait& portrait,
                            Face_relate_para& lock, ClImage& fused);

}  // namespace qohdr::bokeh
