#pragma once

#include <opencv2/core.hpp>

#include "fusion/collapse/merge_type.h"
#include "fusion/statistics/face_mask.h"
#include "fusion/statistics/held_colour.h"
#include "gpu/cl_image.h"
#include "support/tuning.h"

namespace qohdr {

// The most levels by which the selfie's brightness match, after this merge, raises the face's
// mid-tones; the face line hands a face far below the reference over to it.
inline constexpr float kMostSelfieMatchRaise = 30;

// Collapses the half-float Laplacian pyramid `cli_pyr`, which has no empty entry, into its entry 0,
// and restores light sources from the dark frame. With SELFIE_PHASE2 it bends overshooting
// highlights back, if the tuning section `selfie` allows, and gives the faces in `face`, unless
// that is empty, the reference's brightness, short of carrying a colour that the reference clips
// and the middle frame of `colours` holds past white again. With REAR_CAMERA or FRONT_CAMERA it
// fits the range by a line.
//
// The other pyramids are 8-bit and Gaussian, with the level sizes of the first.
void oclMergeLaplacePyr_y_selfie_phase2(const SharedImages& cli_pyr, MergeType merge_type,
                                        const SharedImages& ev0_pyr, const SharedImages& evm_pyr,
                                        const FaceMask& faces, const Tuning& selfie,
                                        const HeldColourFrames& colours = {});

}  // namespace qohdr
