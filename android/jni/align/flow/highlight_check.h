// Repairs the level-1 flow where the search had nothing true to find: where the reference is burnt
// out, and where the frame's content changed in place.
//
// The search has nothing to hold on to in highlights, yet these are the very places that the darker
// frame must fill. So they follow a homography instead, unless the flow matches clearly better.
//
// `H` runs from the reference to the frame in level-1 pixels. An empty `H` is fitted to the flow;
// if that fails, the flow stays as it is.
#pragma once

#include <opencv2/core.hpp>
#include <optional>

#include "align/flow/pyramid.h"

namespace qohdr {

// The `H` for a frame: the identity once the global homography has moved it, else unknown.
inline cv::Mat remaining_motion(bool globally_warped) {
  return globally_warped ? cv::Mat(cv::Matx33f::eye()) : cv::Mat();
}

// The homography that fits `flow` best, from the reference to the frame in pixels of the flow's
// level, unless none fits it well enough to stand for the camera's motion.
std::optional<cv::Matx33f> fitted_camera(const Flow& flow);

// The flow of the homography that fits `flow` best, unless none fits it well enough to stand for
// the camera's motion.
std::optional<Flow> fitted_camera_flow(const Flow& flow);

// Whether the flow shows that the camera kept still: the homography that fits it best moves the
// cells by a pixel at most, on average. A frame whose global homography was not found is then as
// good as warped by the identity, as the search for a thing that moved far takes a frame to be:
// only such a thing leaves long vectors, which would else follow the camera's own motion.
bool shows_the_camera_still(const Flow& flow);

// Changes only the inside of larger highlights.
void flow_homography_ssd_check(const DisRefPyramid& reference, const DisFlowPyramid& frame,
                               const DIS_PARA& para, Flow& flow, const cv::Mat& H);

// Changes highlights up to their edge, small gaps included, and always where the frame is burnt out
// as well.
void flow_homography_variance_check(const DisRefPyramid& reference, const DisFlowPyramid& frame,
                                    const DIS_PARA& para, Flow& flow, const cv::Mat& H);

// Whether a frame is darker or brighter than the reference.
enum class Exposure { kDarker, kBrighter };

// Whether a flow that refines the camera's motion by half a pixel at most is kept as it is, or only
// where its match leaves less than four fifths of the error of the camera's; or, faded, whether a
// refinement that matches no better goes the more of the way to the camera's motion the further it
// departs, across a band about half a pixel.
enum class Refinements { kKept, kFaded, kExamined };

// A frame that its homography moved keeps the refinements that land it to a fraction of a pixel;
// without one, the camera's motion is only a fit to the same flow, and they are examined.
inline Refinements refinements_after(bool globally_warped) {
  return globally_warped ? Refinements::kKept : Refinements::kExamined;
}

// For a frame whose content may have changed in place, as water and leaves do between exposures.
// The search finds a best match there all the same, and it is noise: such cells follow the camera,
// unless the flow's match leaves less than a third of the error of the camera's, or the flow
// refines the camera's motion by half a pixel at most and `refinements` keeps it. Where it keeps
// them, a flow that departs further, by two pixels at most and together with the cells around, as
// under a bend of the frame, is examined as a refinement is.
void follow_the_camera_where_nothing_matches(const DisRefPyramid& reference,
                                             const DisFlowPyramid& frame, const DIS_PARA& para,
                                             Flow& flow, const cv::Mat& H, Refinements refinements);

// The same for a frame aligned to a neighbour of the reference: a brighter frame keeps the
// refinements, faded, a darker one examines them.
void follow_the_camera_where_nothing_matches(const DisRefPyramid& reference,
                                             const DisFlowPyramid& frame, const DIS_PARA& para,
                                             Flow& flow, const cv::Mat& H, Exposure exposure);

// Changes every highlight of `reference`, the image at the flow's level, without comparing.
void flow_homography_bright_fill(const cv::Mat1b& reference, const DIS_PARA& para, Flow& flow,
                                 const cv::Mat& H);

// Where the reference is burnt out, the frame follows the camera, whatever the search found there.
// A frame aligned to its aligned neighbour sees only the neighbour, which mostly could only follow
// the camera there, and what the search finds between two exposures far apart is mostly their
// noise. A flash burst's darker frame, searched against the reference itself, finds a match in the
// white all the same, one that moves what it shows out of it. `reference` is the reference's luma
// at the flow's level, binned once by the caller for all the frames it aligns.
//
// `followed`, if given, holds the cells where that neighbour's own flow left the camera's motion.
// A burnt-out part that they mostly cover is a thing that moved across it as a whole, whose outline
// the reference shows and the neighbour followed: there the frame keeps what its search found
// against the neighbour, and shows the thing where the reference has it.
void follow_the_camera_where_burnt_out(const cv::Mat1b& reference, const DIS_PARA& para, Flow& flow,
                                       bool globally_warped, const cv::Mat1b& followed = {});

// A thing that moved by itself and that the reference shows burnt out inside its outline, as lit
// water is: the search follows the outline, which the reference shows against what is around it,
// and finds nothing to follow within, which keeps to the camera. Its flow is a ring, and through
// the hole the frame would show its own thing, a seam across it. Every hole that the cells whose
// flow leaves the camera's motion by more than `motion` pixels of the flow's level enclose, and
// that `reference` (the reference's luma at the flow's level) mostly shows burnt out, takes the
// median flow of the ring about it.
void carry_things_across_their_burnt_out_holes(const cv::Mat1b& reference, Flow& flow,
                                               float motion);

// The cells where a flow leaves the homography that fits it best, fitted_camera_flow(), by more
// than `tolerance` pixels of the flow's level; none when no homography fits it.
cv::Mat1b cells_off_the_camera(const Flow& flow, float tolerance);

}  // namespace qohdr
