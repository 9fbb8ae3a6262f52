// The CPU flow from coarse to fine: each level starts from the result of the one above.
//
// A `mask` is CV_8UC1 on the level-1 patch grid, or empty. Where it is 0 the flow stays zero.
#pragma once

#include <opencv2/core.hpp>

#include "align/flow/pyramid.h"

namespace qohdr {

// The usual way to a flow: dis_flow_multilevel with refinement, carried down to level 1. The result
// shares its values with `frame[1].flow`.
Flow dis_flow_at_level1(const DisRefPyramid& reference, DisFlowPyramid& frame, const DIS_PARA& para,
                        const cv::Mat& mask = {});

// The same for a frame whose flow is searched at level 1 only to correct that of level 2: a patch
// keeps the vector carried from level 2 unless the one that level 1 found matches better by more
// than `margin` squared grey levels over the patch. The finest level of `para` must be 1.
Flow dis_flow_at_level1_over_level2(const DisRefPyramid& reference, DisFlowPyramid& frame,
                                    const DIS_PARA& para, const cv::Mat& mask, float margin);

// The same by dis_flow_multilevel_unmasked. It differs where the finest level is 2, which it leaves
// as the search found it.
Flow dis_flow_unmasked_at_level1(const DisRefPyramid& reference, DisFlowPyramid frame,
                                 const DIS_PARA& para);

// Leaves the result in `frame[para.finest_level].flow`. `refine` smooths the levels from 2 up.
void dis_flow_multilevel(const DisRefPyramid& reference, DisFlowPyramid& frame,
                         const DIS_PARA& para, bool refine, const cv::Mat& mask);

// Returns the flow of the finest level. `refine` smooths all levels but that one.
Flow dis_flow_multilevel_unmasked(const DisRefPyramid& reference, DisFlowPyramid& frame,
                                  const DIS_PARA& para, bool refine);

// The same with refinement, from the frame's luma plane.
// No capture calls this; only local_align_equal_light_cpu, which its tests run, does.
Flow dis_flow_against_pyramid(const DisRefPyramid& reference, const cv::Mat& frame_y,
                              const DIS_PARA& para);

// Each vector of `coarse`, doubled, fills 2x2 cells of `fine`; the edge extends over the rest.
void upsample_flow_by2(const Flow& coarse, Flow& fine);

}  // namespace qohdr
