// No capture calls what this file declares; its tests do.
#pragma once

#include <qohdr/qohdr.h>

#include <opencv2/core.hpp>

#include "fusion/collapse/merge_type.h"
#include "fusion/statistics/exposure_statistics.h"
#include "fusion/statistics/face_lock.h"
#include "gpu/cl_image.h"

namespace qohdr {

// Collapses the half-float Laplacian pyramid of the flash capture's second phase, which has no
// empty entry, into its entry 0. It fits the range and matches the tones to the reference: with
// REAR_CAMERA by the scene, with SELFIE_PHASE2 by the faces in `face`. While the face lock holds it
// repeats its earlier decisions.
//
// The other pyramids are 8-bit and Gaussian, with the level sizes of the first, and are read down
// to level 3: the darkest, the reference and the brightest exposure. The tone lines go into
// `debug_info`.
void oclMergeLaplacePyr_y_sec_flash(const SharedImages& cli_pyr, MergeType mode,
                                    const SharedImages& pyr_evm, const SharedImages& pyr_ev0,
                                    const SharedImages& pyr_evp, const cv::Mat& face,
                                    Face_relate_para& face_para,
                                    const ExposureStatistics& hist_related_para,
                                    exif_needed_info& debug_info);

}  // namespace qohdr
