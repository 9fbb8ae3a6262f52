#pragma once

#include <qohdr/qohdr.h>

#include <opencv2/core.hpp>

#include "fusion/collapse/merge_type.h"
#include "fusion/statistics/exposure_statistics.h"
#include "fusion/statistics/face_lock.h"
#include "gpu/cl_image.h"

namespace qohdr {

// Collapses the half-float Laplacian pyramid `cli_pyr`, which has no empty entry, into its entry 0:
// with REAR_CAMERA the four-frame pipeline's first blend, with SELFIE_PHASE2 the rear camera's
// second one. On the way it fits the range, restores light sources, matches the tones to the
// reference and, around a bright face, removes halos by `dehalo_pyr` and `dark_mask`. While the
// face lock holds it repeats its earlier decisions.
//
// The other pyramids are 8-bit and Gaussian, and their entry k + 1 has the size of fused entry k:
// the darkest, the second darkest, the brightest and the reference exposure. `face` is the face
// mask, empty without a face. Each pass notes its tone lines in `debug_info`.
void oclMergeLaplacePyr_y_blend_Q4V(const SharedImages& cli_pyr, MergeType mode,
                                    const SharedImages& dehalo_pyr, const SharedImages& pyr_evm,
                                    const SharedImages& pyr_evm2, const SharedImages& pyr_evp,
                                    const SharedImages& pyr_ev0, const cv::Mat& face,
                                    Face_relate_para& face_para, const cv::Mat& dark_mask,
                                    const ExposureStatistics& hist_related_para,
                                    exif_needed_info& debug_info);

}  // namespace qohdr
