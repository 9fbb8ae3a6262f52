// A second fusion phase for flash captures: the first phase's luma is fused once more with the
// reference, which takes part in its shadows and mid-tones.
#pragma once

#include <qohdr/qohdr.h>

#include <opencv2/core.hpp>

#include "fusion/statistics/exposure_statistics.h"
#include "fusion/statistics/face_lock.h"
#include "gpu/ops/pyramid.h"

namespace qohdr {

// `fused` and the result are half float. The pyramids are 8-bit and Gaussian, from that size down
// to at least level 3: the darkest, the reference and the brightest exposure. Tones follow the
// faces in `face`, or the scene if that is empty, and are noted in `debug_info`.
// No capture calls this; its tests do.
SharedImage flash_fusion_phase2(const ClImage& fused, const SharedPyramid& pyr_evm,
                                const SharedPyramid& pyr_ev0, const SharedPyramid& pyr_evp,
                                const cv::Mat& face, Face_relate_para& face_para,
                                const ExposureStatistics& hist_related_para,
                                exif_needed_info& debug_info);

}  // namespace qohdr
