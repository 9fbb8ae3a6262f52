// Next to strong highlights the fusion can leave a halo. These steps compare the half-float fused
// luma with one exposure inside that exposure's brightest pixels, and correct it in place, in a way
// that depends on how far the two have drifted apart there.
//
// The exposure is CV_8UC1 of the fused luma's size; `ref_small` is the same at any smaller size. A
// dark mask is CV_8UC1, and 255 where the exposure may be trusted.
#pragma once

#include <opencv2/core.hpp>

#include "gpu/cl_image.h"
#include "support/tuning.h"

namespace qohdr {

// These four leave the fused luma rounded to 8-bit levels, whether they correct it or not.

// For the flash and four-frame pipelines.
void dehalo_v1(ClImage& cli_final, const ClImage& cli_ref, const cv::Mat& ref_small,
               const ClImage& dark_mask);

// For the main pipeline. The mask has the fused luma's size, or twice that. `second_ev` is the
// host's report for the second frame, in sixths of a stop: far below the reference, it lets the
// correction reach white.
void dehalo_v2(ClImage& cli_final, const ClImage& cli_ref, const cv::Mat& ref_small,
               const ClImage& cli_dark_mask, int second_ev);

// No capture calls this; its tests do.
void dehalo_v3(ClImage& cli_final, const ClImage& cli_ref, const cv::Mat& ref_small);

// For the front camera, within the limits that its tuning section `selfie` sets. `ref_small` only
// says where the highlights are. `faces` runs from 0 to 255, and `cli_weight` is the exposure's
// half-float weight map; both may have any size.
//
// How much of the exposure a pixel takes depends on its level. On a whole frame, that level is the
// light of the pixel's surface: read pixel by pixel, the share would rise and fall with a textured
// wall's grains and flatten the wall towards whichever image is brighter. A pyramid level, whose
// pixels span several of a frame's, reads its own.
enum class ShareLevel { kOfPixel, kOfSurface };
//
// Where both highlights are nearly white, the distance is measured over all that the exposure
// carries. A broad tone that the fusion lifted by less is lifted with the rest by that distance, or
// held at its own level (the selfie's, whose darkest frame alone may hold a sky).
enum class BroadTones { kLifted, kHeld };
void dehalo_front(ClImage& cli_final, const ClImage& cli_ref, const cv::Mat& ref_small,
                  const ClImage& faces, const ClImage& cli_weight, const Tuning& selfie,
                  ShareLevel share_level = ShareLevel::kOfPixel,
                  BroadTones broad_tones = BroadTones::kLifted);

// For one level of a pyramid that is being collapsed, against the same level of the dark frame.
// The mask may have any size, or be empty.
void dehalo_mix_evm(ClImage& cli_final, const ClImage& cli_evm, const cv::Mat& dark_mask);

// As above, but where the dark frame seems the brighter it is measured again where its half-float
// weight map is close to 1.
// No capture calls this; only oclMergeLaplacePyr_y_blend_Q8, which its tests run, does.
void dehalo_mix_evm_Q8DXO(ClImage& cli_final, const ClImage& cli_evm, const cv::Mat& dark_mask,
                          const ClImage& cli_weight);

// Measures, and corrects, where that weight map is close to 1 instead of in the highlights. It acts
// only if that region is large and the two are nearly alike there.
// No capture calls this; only oclMergeLaplacePyr_y_blend_Q8, which its tests run, does.
void dehalo_body(ClImage& cli_final, const ClImage& cli_evm, const cv::Mat& dark_mask,
                 const ClImage& cli_weight);

}  // namespace qohdr
