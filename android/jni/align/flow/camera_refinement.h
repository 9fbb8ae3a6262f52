// The camera's motion in a frame without a global homography: fitted to the frame's flow, then
// corrected against all the frame's pixels at level 1.
//
// The flow of such a frame is searched down to level 2 only. Over a dark frame brightened to the
// reference, noise fills every patch, and a patch sampled between pixels averages some of it away,
// so it matches better a fraction of a pixel off wherever the frame is: the search drifts over the
// whole frame, by a fraction of a level-1 pixel, though the camera kept still. A camera fitted to
// that flow carries the drift into every cell that follows the camera. The least-squares shift of
// all the pixels by their gradients is not drawn by the noise, and the camera is corrected by it.
#pragma once

#include <opencv2/core.hpp>
#include <optional>

#include "align/flow/pyramid.h"

namespace qohdr {

// `H` runs from the reference to the frame in level-1 pixels. Gives `H` corrected by an affine map,
// found together with the two sides' difference of tone over the pixels that `reference` and
// `frame` (their level-1 images at one brightness) show unclipped and that agree once moved, save
// those of something that moved by itself. Gives nothing where the frame has too little detail to
// measure the correction, where the steps do not settle, or where the correction would move some
// corner of the frame by more than two level-1 pixels, which is no drift of the search.
std::optional<cv::Matx33f> refined_camera(const cv::Mat1b& reference, const DisFlowLevel& frame,
                                          const cv::Matx33f& H);

// The camera of a frame without a global homography, for the repairs of its flow: the shift at the
// frame's middle of the homography that fits `flow` best, refined; empty when none fits it or it
// cannot be refined, which leaves the repairs to fit their own.
cv::Mat camera_without_a_homography(const DisRefPyramid& reference, const DisFlowPyramid& frame,
                                    const Flow& flow);

}  // namespace qohdr
